// The copy, canvas size, shifts, flips, rotations and scaling operations of TDIB.
#pragma once

#include "image/dib_group.h"
#include "image/dib_types.h"

class GeometryOps : public DibGroup<GeometryOps> {
public:
};
