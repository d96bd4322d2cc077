#ifndef VEDUZU_MARK_H
#define VEDUZU_MARK_H

namespace veduzu {

// What a box holds: nothing, something the operator must look at, a mark.
enum class Mark { Clean, Uncertain, Marked };

}

#endif
