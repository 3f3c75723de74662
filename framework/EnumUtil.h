#pragma once
// Value lists of enumerations. C++ cannot list an enumeration's members by
// itself, so an enumeration used here declares them once, at global scope:
//
//   SHAMBLE_ENUM_VALUES(WalkerStyle, WalkerStyle::Shuffle, WalkerStyle::Limp);
//
// The values are handed out in ascending order of their numbers whatever
// order they were declared in.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

template <class T>
struct EnumValues;  // specialised by SHAMBLE_ENUM_VALUES

namespace enum_util_detail {
template <class T, std::size_t N>
constexpr std::array<T, N> Sorted(std::array<T, N> v) {
    std::sort(v.begin(), v.end(), [](T a, T b) {
        return static_cast<std::underlying_type_t<T>>(a) < static_cast<std::underlying_type_t<T>>(b);
    });
    return v;
}
}  // namespace enum_util_detail

#define SHAMBLE_ENUM_VALUES(E, ...)                                                                      \
    template <>                                                                                          \
    struct EnumValues<E> {                                                                               \
        static constexpr auto values = ::enum_util_detail::Sorted(std::to_array<E>({__VA_ARGS__}));      \
    }

class EnumUtil {
public:
    // Every value of T, ascending.
    template <class T>
    static constexpr std::span<const T> GetValues() {
        return std::span<const T>(EnumValues<T>::values.data(), EnumValues<T>::values.size());
    }
    template <class T>
    static std::vector<T> ToList() {
        return std::vector<T>(EnumValues<T>::values.begin(), EnumValues<T>::values.end());
    }
    template <class T>
    static constexpr int Count() {
        return static_cast<int>(EnumValues<T>::values.size());
    }
};
