// Named resources compiled into the library (the glyph bitmaps and the prototype text), found by
// name and type without regard to case, and read through a memory stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace platform {

struct TResourceEntry {
  const char* Name;
  const char* Type;
  const uint8_t* Data;
  size_t Size;
};

// The module's resource table; generated into engine/resources/.
extern const TResourceEntry ModuleResources[];
extern const size_t ModuleResourceCount;

// "Resource <name> not found"
class EResNotFound : public rtl::Exception {
public:
  using rtl::Exception::Exception;
};

// The entry named Name of type Type (ASCII case ignored in both), or nullptr.
const TResourceEntry* FindResource(const std::string& Name, const std::string& Type);

// A read-only stream over one resource; raises EResNotFound when there is none.
class TResourceStream : public rtl::TReadOnlyMemoryStream {
public:
  TResourceStream(const std::string& Name, const std::string& Type);

private:
  explicit TResourceStream(const TResourceEntry& Entry)
      : rtl::TReadOnlyMemoryStream(Entry.Data, int64_t(Entry.Size)) {}
  static const TResourceEntry& Require(const std::string& Name, const std::string& Type);
};

}  // namespace platform
