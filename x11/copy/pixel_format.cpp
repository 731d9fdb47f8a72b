// Allegro's 16-bit pixels as pixels of an X visual.

#include "x11/copy/pixel_format.h"

#include <algorithm>
#include <cstdlib>

#include <allegro.h>

namespace {

// Where one channel of a visual sits.
struct Channel {
    int shift;
    int bits;
};

Channel channelOf(unsigned long mask)
{
    Channel channel = {0, 0};
    if (mask == 0) {
        return channel;
    }
    while (!(mask & 1)) {
        mask >>= 1;
        ++channel.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++channel.bits;
    }
    return channel;
}

// An 8-bit channel value widened or narrowed to the channel's width. A
// wider channel repeats the value's top bits below it, so that full
// brightness stays full (255 as 1023, not 1020, in ten bits).
unsigned long place(int value8, Channel channel)
{
    if (channel.bits > 8) {
        const int extra = channel.bits - 8;
        const unsigned long wide = (static_cast<unsigned long>(value8) << extra) | (value8 >> (8 - extra));
        return wide << channel.shift;
    }
    if (channel.bits == 8) {
        return static_cast<unsigned long>(value8) << channel.shift;
    }
    return static_cast<unsigned long>(value8 >> (8 - channel.bits)) << channel.shift;
}

// Every 16-bit pixel of Allegro's current layout as a pixel of one
// visual: one lookup a pixel. Rebuilt when the visual's masks or the layout
// change; the common 8-8-8 visual needs no table at all.
struct PixelTableState {
    unsigned long masks[3] = {0, 0, 0};
    int layout = -1;
    std::uint32_t* table = nullptr;
};

PixelTableState state;

int allegroLayout()
{
    return (_rgb_r_shift_16 << 16) | (_rgb_g_shift_16 << 8) | _rgb_b_shift_16;
}

}  // namespace

bool isDirectLayout(const Visual* visual)
{
    return allegroLayout() == ((11 << 16) | (5 << 8) | 0) && visual->red_mask == 0xff0000 &&
           visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
}

const std::uint32_t* pixelTableFor(const Visual* visual)
{
    PixelTableState& table = state;
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    if (table.table && std::equal(masks, masks + 3, table.masks) && table.layout == allegroLayout()) {
        return table.table;
    }
    if (!table.table) {
        table.table = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) << 16));
        if (!table.table) {
            return nullptr;
        }
    }
    std::copy(masks, masks + 3, table.masks);
    table.layout = allegroLayout();
    const Channel red = channelOf(masks[0]);
    const Channel green = channelOf(masks[1]);
    const Channel blue = channelOf(masks[2]);
    for (int c = 0; c < (1 << 16); ++c) {
        table.table[c] = static_cast<std::uint32_t>(place(getr16(c), red) | place(getg16(c), green) |
                                                    place(getb16(c), blue));
    }
    return table.table;
}
