#pragma once
// The fields of the options structs as the binding walks them: the table read off the header for each struct
// (Fields<Options>::list in the generated stavewright_tables.hpp), held against the struct itself.
//
// The keyword arguments, their defaults, the struct a call fills and the direct reader's keywords are all
// made from this one table, so that a field added to the header reaches Python by rebuilding.

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "stavewright_tables.hpp"

namespace stavewright_python {

namespace detail {

// Converts to whatever it initializes: Options{any, any, ...} compiles with as many of them as Options has
// fields, and not with one more. Declared only, as nothing evaluates it.
struct Any {
    template <class T>
    operator T() const;
};

template <class Options, std::size_t... k>
constexpr bool initializes(std::index_sequence<k...>) {
    return requires {
        Options{(void(k), Any{})...};
    };
}

template <class Options, std::size_t n = 0>
constexpr std::size_t member_count() {
    if constexpr (initializes<Options>(std::make_index_sequence<n + 1>{}))
        return member_count<Options, n + 1>();
    else
        return n;
}

}  // namespace detail

template <class Options>
inline constexpr std::size_t field_count =
    std::tuple_size_v<std::remove_cvref_t<decltype(Fields<Options>::list)>>;

/// The fields of `Options` in declaration order, a std::tuple of Field. The build stops here where the table
/// holds more or fewer fields than the struct (a declaration that the header's reading took for something
/// else).
template <class Options>
constexpr const auto& fields() {
    static_assert(field_count<Options> == detail::member_count<Options>(),
                  "the table read off stavewright.hpp does not hold every field of this options struct");
    return Fields<Options>::list;
}

/// Field k of `Options`.
template <class Options, std::size_t k>
constexpr const auto& field() {
    return std::get<k>(fields<Options>());
}

/// The C++ type of field k of `Options`.
template <class Options, std::size_t k>
using field_type = typename std::remove_cvref_t<decltype(field<Options, k>())>::value_type;

}  // namespace stavewright_python
