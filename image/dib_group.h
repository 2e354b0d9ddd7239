// Base of the operation groups of TDIB: each group is a data-free base class of TDIB declared
// in its own folder, so each folder owns its declarations.
#pragma once

class TDIB;

template <class Group>
class DibGroup {
protected:
  TDIB& self() { return static_cast<TDIB&>(static_cast<Group&>(*this)); }
  const TDIB& self() const { return static_cast<const TDIB&>(static_cast<const Group&>(*this)); }
};
