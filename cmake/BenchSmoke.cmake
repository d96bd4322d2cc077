# A benchmark's smoke run, for CTest:
#   cmake -DFIGURES=<regex> -P BenchSmoke.cmake -- <program> <argument>...
# Passes when the program ends with exit code 0 and its output matches
# FIGURES (a line of its figures); no argument may hold a ";". CTest's own
# PASS_REGULAR_EXPRESSION would ignore the exit code.
set(command)
set(taking FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
    if(taking)
        list(APPEND command "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
        set(taking TRUE)
    endif()
endforeach()
if(NOT command OR NOT FIGURES)
    message(FATAL_ERROR "usage: cmake -DFIGURES=<regex> -P BenchSmoke.cmake -- <program> <argument>...")
endif()

execute_process(COMMAND ${command}
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output ECHO_OUTPUT_VARIABLE
                ERROR_VARIABLE errors ECHO_ERROR_VARIABLE)
if(NOT result STREQUAL "0")
    message(FATAL_ERROR "the benchmark ended with ${result}")
endif()
if(NOT output MATCHES "${FIGURES}")
    message(FATAL_ERROR "no figures matching \"${FIGURES}\" in the benchmark's output")
endif()
