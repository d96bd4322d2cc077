# Where the helpers' scripts are, for the tests that run them.
set(SHEET_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# sheet_add_subdirs(): adds every direct sub-folder that has a CMakeLists.txt.
function(sheet_add_subdirs)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child ${children})
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# sheet_add_test(name SOURCES a.cpp ... LIBS lib ... [TIMEOUT s] [SERIAL]
#                [CASES test:function ...])
# One Qt Test executable per unit, run headless. Each test gets its own
# namespace for window titles, pipes and instance keys, so tests run in
# parallel never see each other. With CASES the executable is no test of its
# own: each test runs one of its test functions.
function(sheet_add_test name)
    cmake_parse_arguments(T "SERIAL" "TIMEOUT" "SOURCES;LIBS;CASES" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
    target_link_libraries(${name} PRIVATE Qt5::Test test_support ${T_LIBS})
    target_compile_definitions(${name} PRIVATE
        SHEET_BIN_DIR="${SHEET_BIN_DIR}"
        SHEET_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        SHEET_FIXTURE_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
    set(tests)
    if(T_CASES)
        foreach(case ${T_CASES})
            string(REPLACE ":" ";" case "${case}")
            list(GET case 0 test)
            list(GET case 1 function)
            add_test(NAME ${test} COMMAND ${name} ${function})
            list(APPEND tests ${test})
        endforeach()
    else()
        add_test(NAME ${name} COMMAND ${name})
        set(tests ${name})
    endif()
    foreach(test ${tests})
        sheet_test_environment(${test} "${T_TIMEOUT}")
        if(T_SERIAL)
            set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
        endif()
    endforeach()
endfunction()

# sheet_test_environment(test timeout): the time-out (120 s when empty) and
# the headless, namespaced environment every test runs in.
function(sheet_test_environment test timeout)
    # The build folder takes part in the namespace, so two builds on one
    # machine running the same test do not meet either.
    string(MD5 build_hash "${CMAKE_BINARY_DIR}")
    string(SUBSTRING "${build_hash}" 0 8 build_hash)
    if(NOT timeout)
        set(timeout 120)
    endif()
    # SANE reads its configuration from an empty folder: no test reaches the
    # machine's scanners; a test of the SANE source sets its own folder.
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/tests/sane-none)
    set_tests_properties(${test} PROPERTIES
        TIMEOUT ${timeout}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SHEET_IPC_NAMESPACE=test-${test}-${build_hash};SANE_CONFIG_DIR=${CMAKE_BINARY_DIR}/tests/sane-none")
endfunction()

# sheet_add_bench_smoke(target FIGURES regex [ARGS arg ...] [TIMEOUT s])
# A benchmark run by CTest at its smallest size, as test <target>_smoke: it
# passes when the program runs to its end (exit 0) and prints a line of
# figures matching FIGURES. Nothing is asserted about time.
function(sheet_add_bench_smoke target)
    cmake_parse_arguments(B "" "FIGURES;TIMEOUT" "ARGS" ${ARGN})
    set(test ${target}_smoke)
    add_test(NAME ${test}
             COMMAND ${CMAKE_COMMAND} "-DFIGURES=${B_FIGURES}" -P ${SHEET_CMAKE_DIR}/BenchSmoke.cmake
                     -- $<TARGET_FILE:${target}> ${B_ARGS})
    sheet_test_environment(${test} "${B_TIMEOUT}")
endfunction()
