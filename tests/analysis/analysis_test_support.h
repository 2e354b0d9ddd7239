// Helpers shared by the analysis tests.
#pragma once

#include <string>

#include "image/expect_message.h"

