// The drawing and line walking operations of TDIB.
#pragma once

#include "image/dib_group.h"
#include "image/dib_types.h"

class DrawOps : public DibGroup<DrawOps> {
public:
};
