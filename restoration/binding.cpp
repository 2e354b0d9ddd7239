// Binding detection of books scanned open.
#include "image/dibunit.h"
#include "restoration/binding_ops.h"
