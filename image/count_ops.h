// The pixel and run counting, integer profiles and histograms operations of TDIB.
#pragma once

#include "image/dib_group.h"
#include "image/dib_types.h"

class CountOps : public DibGroup<CountOps> {
public:
};
