// The box means, integral images, local thresholds, look-up tables and edges operations of TDIB.
#pragma once

#include "image/dib_group.h"
#include "image/dib_types.h"

class FilterOps : public DibGroup<FilterOps> {
public:
};
