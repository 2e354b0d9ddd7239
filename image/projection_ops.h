// The histogram processing, projections, ink extent and shear operations of TDIB.
#pragma once

#include "image/dib_group.h"
#include "image/dib_types.h"

class ProjectionOps : public DibGroup<ProjectionOps> {
public:
};
