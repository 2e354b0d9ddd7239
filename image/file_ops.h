// The image files, device bitmaps, strip scrambling and pixel digest operations of TDIB.
#pragma once

#include "image/dib_group.h"
#include "image/dib_types.h"

class FileOps : public DibGroup<FileOps> {
public:
};
