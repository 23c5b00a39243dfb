// Progress arithmetic of the APK workers.
#pragma once

namespace slabkit {

// done / total x 100 rounded to the nearest integer, halves to the even neighbour
// (1/8 -> 12, 3/8 -> 38). 0 when total is not positive. Exact: no floating point.
int ProgressPercent(int done, int total);

}  // namespace slabkit
