// The global thresholds, applying thresholds, page type and channels operations of TDIB.
#pragma once

#include "image/dib_group.h"
#include "image/dib_types.h"

class ThresholdOps : public DibGroup<ThresholdOps> {
public:
};
