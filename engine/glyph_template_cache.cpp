#include "engine/glyph_template_cache.h"

#include <compare>
#include <map>

#include "engine/template_recognizer.h"
#include "image/dibunit.h"

namespace {

// Templates a thread keeps; a read at the defaults uses at most 126 for one resolution, so a
// host that varies the resolution without end does not grow the cache without end.
constexpr size_t Limit = 1024;

struct TKey {
  int32_t ClassIndex, ScaleX, ScaleY, DpiY;
  auto operator<=>(const TKey&) const = default;
};

}  // namespace

std::shared_ptr<const TDIB> CachedGlyphTemplate(int32_t ClassIndex, int32_t ScaleX, int32_t ScaleY, int32_t DpiY) {
  // One cache a thread: sessions on other threads need no lock.
  thread_local std::map<TKey, std::shared_ptr<const TDIB>> Cache;
  const TKey Key{ClassIndex, ScaleX, ScaleY, DpiY};
  if (const auto It = Cache.find(Key); It != Cache.end()) return It->second;
  std::shared_ptr<const TDIB> Template = MakeGlyphTemplate(ClassIndex, ScaleX, ScaleY, DpiY);
  if (Cache.size() >= Limit) Cache.clear();
  Cache.emplace(Key, Template);
  return Template;
}
