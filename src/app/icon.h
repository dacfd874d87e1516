// The program's icon, a die showing five, drawn at the sizes a desktop asks
// for, so that no image file has to be found at run time.
#pragma once

#include <vector>

// Gives every window the icon.
void setWindowIcons();
// The icon: `size` × `size` pixels of RGBA, row by row.
std::vector<unsigned char> dieIconPixels(int size);
