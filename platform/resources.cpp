/*
 * Finds a resource by scanning the generated table in order, matching name and type without regard
 * to case, and opens a read-only memory stream over the first match's bytes.
 */
#include "platform/resources.h"

#include "rtl/sysutils.h"

namespace platform {

const TResourceEntry* FindResource(const std::string& Name, const std::string& Type) {
  for (size_t i = 0; i < ModuleResourceCount; ++i) {
    const TResourceEntry& E = ModuleResources[i];
    if (rtl::SameText(E.Name, Name) && rtl::SameText(E.Type, Type)) return &E;
  }
  return nullptr;
}

// Lets the public constructor delegate: the lookup and the throw happen before the base stream is
// built.
const TResourceEntry& TResourceStream::Require(const std::string& Name, const std::string& Type) {
  const TResourceEntry* E = FindResource(Name, Type);
  if (E == nullptr) throw EResNotFound("Resource " + Name + " not found");
  return *E;
}

TResourceStream::TResourceStream(const std::string& Name, const std::string& Type)
    : TResourceStream(Require(Name, Type)) {}

}  // namespace platform
