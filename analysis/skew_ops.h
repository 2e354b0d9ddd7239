// The skew detection and correction operations of TDIB.
#pragma once

#include "image/dib_group.h"
#include "image/dib_types.h"

class SkewOps : public DibGroup<SkewOps> {
public:
};
