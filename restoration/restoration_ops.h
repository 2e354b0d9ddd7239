// The restoration, morphology and warps operations of TDIB.
#pragma once

#include "image/dib_group.h"
#include "image/dib_types.h"

class RestorationOps : public DibGroup<RestorationOps> {
public:
};
