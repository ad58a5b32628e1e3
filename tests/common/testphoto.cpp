/*
 * Makes deterministic pictures that look like photographs, and palettes taken from them.
 * poMakePhotoLikeImage seeds a small linear congruential generator from seed. With it, the
 * function places twelve shaded discs over a two-band gradient and then adds noise to each
 * channel. oMakePhotoPalette samples sixteen evenly spaced pixels of such a picture.
 */
#include "testphoto.h"

#include <cmath>

Image *poMakePhotoLikeImage(int32_t width, int32_t height, uint32_t seed)
{
    Image *image = new Image(width, height, 3, 2, 1.0);
    uint32_t state = seed * 2654435761u + 12345u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits, the generator's least random ones.
        return state >> 8;
    };
    // A few soft discs of random colour over a gradient sky and ground.
    struct Disc {
        double x, y, r;
        double c[3];
    } discs[12];
    for (Disc &d : discs) {
        d.x = (next() % 1000) / 1000.0 * width;
        d.y = (next() % 1000) / 1000.0 * height;
        // Radii run from 4% to 23.9% of the shorter side, since the numerator is 40 to 239.
        d.r = (40 + next() % 200) / 1000.0 * (width < height ? width : height);
        for (double &c : d.c)
            c = (next() % 256);
    }
    for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < width; x++) {
            // The guard keeps a picture one pixel wide from dividing by zero; u and v run from 0
            // to 1.
            const double u = static_cast<double>(x) / (width > 1 ? width - 1 : 1);
            const double v = static_cast<double>(y) / (height > 1 ? height - 1 : 1);
            double c[3];
            // The upper 55% is sky, the rest ground.
            if (v < 0.55) {
                c[0] = 90 + 100 * v + 20 * std::sin(u * 7.0);
                c[1] = 140 + 80 * v;
                c[2] = 230 - 60 * v;
            } else {
                c[0] = 80 + 60 * std::sin(u * 13.0 + v * 5.0);
                c[1] = 110 + 50 * std::cos(u * 9.0);
                c[2] = 40 + 30 * v;
            }
            for (const Disc &d : discs) {
                const double dx = x - d.x, dy = y - d.y;
                const double dist = std::sqrt(dx * dx + dy * dy);
                if (dist < d.r) {
                    // A shade of 1.0 at the centre and 0.6 at the rim; later discs paint over
                    // earlier ones.
                    const double shade = 0.6 + 0.4 * (1.0 - dist / d.r);
                    for (int k = 0; k < 3; k++)
                        c[k] = d.c[k] * shade;
                }
            }
            Color out;
            for (int k = 0; k < 3; k++) {
                // Noise from -8 to +8, clamped to a byte.
                double value = c[k] + static_cast<double>(next() % 17) - 8.0;
                if (value < 0)
                    value = 0;
                if (value > 255)
                    value = 255;
                (&out.R)[k] = static_cast<uint8_t>(value);
            }
            out.A = 255;
            image->vSetPixel(x, y, out);
        }
    }
    return image;
}

Palette oMakePhotoPalette(const Image &image, int32_t offset)
{
    Palette palette;
    const int32_t n = image.width * image.height;
    for (int i = 0; i < 16; i++) {
        // E.g. 90 x 70 gives n = 6300 and steps of 393; with offset 5, entry 2 is pixel 791, at
        // (71, 8).
        const int32_t k = (n / 16) * i + offset;
        palette.colors[i] = image.oGetPixel(k % image.width, k / image.width);
        palette.colors[i].A = 0;
    }
    return palette;
}
