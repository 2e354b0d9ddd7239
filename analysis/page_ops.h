// The page background, border cleaning and the code line operations of TDIB.
#pragma once

#include "image/dib_group.h"
#include "image/dib_types.h"

class PageOps : public DibGroup<PageOps> {
 public:
};
