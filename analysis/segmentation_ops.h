// The connected components and border scans operations of TDIB.
#pragma once

#include "image/dib_group.h"
#include "image/dib_types.h"

class SegmentationOps : public DibGroup<SegmentationOps> {
public:
};
