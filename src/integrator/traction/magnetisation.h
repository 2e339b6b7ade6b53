#pragma once
/// The magnetisation table of the traction motors: the one copy that the traction characteristics and the traction
/// and brake regulators read.
#include <array>

namespace ftcont {

/// Flux factor × 1000 by field current 0, 50 … 1200 A (rows) and armature current 0, 435, 870, 1305 A (columns);
/// -1 marks a point without a value.
inline constexpr std::array<std::array<int, 4>, 25> kMagnetisation = {{
    {0, -1, -1, -1},          {106, -1, -1, -1},        {212, -1, -1, -1},        {317, 316, 300, -1},
    {426, 425, 402, 383},     {526, 517, 500, 479},     {617, 602, 583, 562},     {693, 676, 657, 638},
    {760, 745, 721, 702},     {814, 800, 779, 757},     {864, 848, 826, 807},     {904, 888, 867, 848},
    {938, 921, 905, 886},     {964, 950, 933, 914},     {988, 974, 957, 938},     {1008, 994, 980, 958},
    {1029, 1014, 1000, 979},  {1045, 1031, 1015, 995},  {1063, 1046, 1029, 1010}, {1076, 1062, 1044, 1025},
    {1093, 1076, 1057, 1038}, {1107, 1088, 1071, 1051}, {1123, 1105, 1083, 1064}, {1133, 1114, 1095, 1076},
    {1144, 1126, 1107, 1088},
}};

}  // namespace ftcont
