#pragma once
// The class and the value type of a pointer to a data member, for record tables that name each
// field by its member (`&Pair::id`) and take both types from it.

namespace fellgrove::member_pointer {

template <class>
struct MemberTraits;
template <class C, class T>
struct MemberTraits<T C::*> {
  using Owner = C;
  using Value = T;
};

template <auto Member>
using OwnerOf = typename MemberTraits<decltype(Member)>::Owner;
template <auto Member>
using ValueOf = typename MemberTraits<decltype(Member)>::Value;

}  // namespace fellgrove::member_pointer
