// The matrix recogniser's read.
#include "engine/HalvenmoricE13B.h"
#include "image/dibunit.h"

// Not built yet: the read finds nothing, so the session reports an empty code line.
void TMatrixRecognizer::Execute(TDIB&) {}
