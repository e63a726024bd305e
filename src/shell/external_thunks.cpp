// The call thunks: one instantiation per call shape, chosen by argument count and types.
#include "shell/external_thunks.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace {

using Text = const char*;

// Which array is read is settled at compile time by the parameter type. Both arrays share one
// numbering, so a text at position 2 comes from `texts[2]` and `reals[2]` is not looked at.
template <class T>
T Pick(const ExternalArguments& a, std::size_t i)
{
    if constexpr (std::is_same_v<T, Text>) return a.texts[i];
    else return a.reals[i];
}

// Writes just the member that matches the return type; the other one keeps what the caller left
// there.
template <class R>
void Store(ExternalResult* out, R value)
{
    if constexpr (std::is_same_v<R, Text>) out->text = value;
    else out->real = value;
}

template <class R, class... A, std::size_t... I>
void Invoke(void* function, const ExternalArguments& a, ExternalResult* out, std::index_sequence<I...>)
{
    Store<R>(out, reinterpret_cast<R (*)(A...)>(function)(Pick<A>(a, I)...));
}

// Builds the argument type list of a shape: argument k is a text when bit k of Mask is set.
template <class R, std::size_t N, uint32_t Mask, class... A>
void Shape(void* function, const ExternalArguments& a, ExternalResult* out)
{
    // Adds one type per recursion until N are gathered. With N = 2 and Mask = 2, bit 0 is clear
    // (double) and bit 1 is set (Text), giving `Invoke<R, double, Text>`.
    if constexpr (sizeof...(A) == N) {
        Invoke<R, A...>(function, a, out, std::index_sequence_for<A...>{});
    } else {
        using Next = std::conditional_t<((Mask >> sizeof...(A)) & 1u) != 0, Text, double>;
        Shape<R, N, Mask, A..., Next>(function, a, out);
    }
}

using ShapeFn = void (*)(void*, const ExternalArguments&, ExternalResult*);

// Mixed shapes: count 0 to 4, every mask of that many bits.
template <class R, std::size_t N, std::size_t... M>
constexpr std::array<ShapeFn, sizeof...(M)> MixedRow(std::index_sequence<M...>)
{
    return {&Shape<R, N, static_cast<uint32_t>(M)>...};
}

// Real shapes: count 5 to 16, every argument a double.
template <class R, std::size_t... K>
constexpr std::array<ShapeFn, sizeof...(K)> RealRow(std::index_sequence<K...>)
{
    return {&Shape<R, K + 5, 0u>...};
}

template <class R>
bool Call(void* function, int32_t count, uint32_t mask, const ExternalArguments& a, ExternalResult* out)
{
    // Each mixed table has 2^N entries, so the mask itself is the index.
    static constexpr auto m0 = MixedRow<R, 0>(std::make_index_sequence<1>{});
    static constexpr auto m1 = MixedRow<R, 1>(std::make_index_sequence<2>{});
    static constexpr auto m2 = MixedRow<R, 2>(std::make_index_sequence<4>{});
    static constexpr auto m3 = MixedRow<R, 3>(std::make_index_sequence<8>{});
    static constexpr auto m4 = MixedRow<R, 4>(std::make_index_sequence<16>{});
    static constexpr auto reals = RealRow<R>(std::make_index_sequence<12>{});
    ShapeFn shape = nullptr;
    switch (count) {
        case 0: shape = m0[0]; break;
        // Masking drops bits beyond the argument count, which keeps the index inside the table.
        case 1: shape = m1[mask & 1u]; break;
        case 2: shape = m2[mask & 3u]; break;
        case 3: shape = m3[mask & 7u]; break;
        case 4: shape = m4[mask & 15u]; break;
        default:
            // Counts 5 to 16 map to indices 0 to 11 of the twelve real shapes. A negative count
            // would land here too, so External_Thunk turns it away first.
            if (count > ExternalArguments::kMax || mask != 0) return false;
            shape = reals[static_cast<std::size_t>(count - 5)];
    }
    shape(function, a, out);
    return true;
}

}  // namespace

bool External_Thunk(void* function, int32_t count, uint32_t textMask, bool textResult, const ExternalArguments& args,
                    ExternalResult* result)
{
    if (!function || count < 0) return false;
    return textResult ? Call<Text>(function, count, textMask, args, result) : Call<double>(function, count, textMask, args, result);
}
