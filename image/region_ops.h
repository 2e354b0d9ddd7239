// The sub-images, crops, merges, borders and reduced images operations of TDIB.
#pragma once

#include "image/dib_group.h"
#include "image/dib_types.h"

class RegionOps : public DibGroup<RegionOps> {
public:
};
