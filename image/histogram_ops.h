// The value histograms operations of TDIB.
#pragma once

#include "image/dib_group.h"
#include "image/dib_types.h"

class HistogramOps : public DibGroup<HistogramOps> {
public:
};
