#pragma once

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
    Byte4 bytes;
    __builtin_memcpy(&bytes, pixel, sizeof bytes);
    const Byte4 rgb = __builtin_shufflevector(bytes, bytes, 2, 1, 0, 3);
    return __builtin_convertvector(rgb, Float4) * Float4{1, 1, 1, 0};
}

// Rounds red, green, blue in 0…255 (already clamped) into bytes blue, green, red, 255.
inline void toBGRX(void* pixel, Float4 levels) {
    const Int4 whole = __builtin_convertvector(levels + 0.5f, Int4);
    Byte4 bytes = __builtin_convertvector(whole, Byte4);
    bytes = __builtin_shufflevector(bytes, bytes, 2, 1, 0, 3);
    bytes[3] = 0xff;
    __builtin_memcpy(pixel, &bytes, sizeof bytes);
}

}  // namespace sorvela
