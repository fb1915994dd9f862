#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sorvela {

// Four floats that the compiler keeps in one SIMD register where the machine has one
// (GCC and Clang vector extension): a pixel's red, green, blue and a spare lane, so
// the pixel kernels do one arithmetic operation per pixel instead of three.
typedef float Float4 __attribute__((vector_size(16)));

typedef int Int4 __attribute__((vector_size(16)));
typedef unsigned char Byte4 __attribute__((vector_size(4)));

inline Float4 splat(float v) { return Float4{v, v, v, v}; }

inline Float4 loadFloat4(const float* p) {
    Float4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

inline void storeFloat4(float* p, Float4 v) { __builtin_memcpy(p, &v, sizeof v); }

// Clamps each lane to 0…1; NaN becomes 0.
inline Float4 clamp01(Float4 v) {
    const Float4 zero = splat(0.0f), one = splat(1.0f);
    v = v > zero ? v : zero;  // NaN compares false: 0
    return v < one ? v : one;
}

// The 8-bit pixel stored as bytes blue, green, red, ignored (a 32-bit word
// 0xffRRGGBB on a little-endian machine) as red, green, blue, 0 in 0…255.
inline Float4 fromBGRX(const void* pixel) {
#if defined(__SSE2__)
    int word;
    __builtin_memcpy(&word, pixel, sizeof word);
    const __m128i zero = _mm_setzero_si128();
    const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    const __m128 bgrx = _mm_cvtepi32_ps(lanes);
    const Float4 rgbx = Float4(_mm_shuffle_ps(bgrx, bgrx, _MM_SHUFFLE(3, 0, 1, 2)));
    return rgbx * Float4{1, 1, 1, 0};
#else
    Byte4 bytes;
    __builtin_memcpy(&bytes, pixel, sizeof bytes);
    const Byte4 rgb = __builtin_shufflevector(bytes, bytes, 2, 1, 0, 3);
    return __builtin_convertvector(rgb, Float4) * Float4{1, 1, 1, 0};
#endif
}

// Rounds red, green, blue in 0…255 (already clamped) into bytes blue, green, red, 255.
inline void toBGRX(void* pixel, Float4 levels) {
#if defined(__SSE2__)
    const __m128i whole = _mm_cvttps_epi32(__m128(levels + 0.5f));
    const __m128i bgrx = _mm_shuffle_epi32(whole, _MM_SHUFFLE(3, 0, 1, 2));
    const __m128i words = _mm_packs_epi32(bgrx, bgrx);
    const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(words, words)) | int(0xff000000u);
    __builtin_memcpy(pixel, &packed, sizeof packed);
#else
    const Int4 whole = __builtin_convertvector(levels + 0.5f, Int4);
    Byte4 bytes = __builtin_convertvector(whole, Byte4);
    bytes = __builtin_shufflevector(bytes, bytes, 2, 1, 0, 3);
    bytes[3] = 0xff;
    __builtin_memcpy(pixel, &bytes, sizeof bytes);
#endif
}

}  // namespace sorvela
