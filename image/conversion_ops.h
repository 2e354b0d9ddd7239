// The pixel-format conversion, channel images, tints and dominant colours operations of TDIB.
#pragma once

#include "image/dib_group.h"
#include "image/dib_types.h"

class ConversionOps : public DibGroup<ConversionOps> {
public:
};
