#include "raster/PixelBlend.h"

#include <array>

namespace PixelBlend {

const uint8_t* straightTable()
{
    static const std::array<uint8_t, 256 * 256> table = [] {
        std::array<uint8_t, 256 * 256> t{};
        for (uint32_t a = 0; a < 256; ++a) {
            for (uint32_t v = 0; v < 256; ++v) {
                // A transparent pixel reads as black; channels above their alpha are not valid
                // premultiplied data and read as full.
                if (a == 0)
                    t[(a << 8) | v] = 0;
                else
                    t[(a << 8) | v] = v > a ? 255 : uint8_t(qRed(qUnpremultiply(qRgba(int(v), 0, 0, int(a)))));
            }
        }
        return t;
    }();
    return table.data();
}

}
