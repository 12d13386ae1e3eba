// A song no benchmark run reaches the end of, as annotations the kit reads ("NAME_lead_backing.trla").
#pragma once

#include <cstdio>
#include <string>

namespace benchsupport
{
// Half an hour of one-second notes with a syllable each, a page every five notes: no run reaches the end.
inline std::string LongSong()
{
    std::string Notes, Lyrics, Pages;
    char Line[160];
    for (int i = 0; i < 1500; ++i)
    {
        std::snprintf(Line, sizeof Line, "\t\t<Interval t1=\"%.2f\" t2=\"%.2f\" value=\"%d\" />\n", 1.0 + i * 1.2,
                      2.0 + i * 1.2, 57 + i % 7);
        Notes += Line;
        std::snprintf(Line, sizeof Line, "\t\t<Interval t1=\"%.2f\" t2=\"%.2f\" value=\"la \" />\n", 1.0 + i * 1.2,
                      2.0 + i * 1.2);
        Lyrics += Line;
        if (i % 5 == 0)
        {
            std::snprintf(Line, sizeof Line, "\t\t<Interval t1=\"%.2f\" t2=\"%.2f\" value=\"\" />\n",
                          i == 0 ? 0.0 : 1.0 + i * 1.2 - 0.1, 1.0 + (i + 5) * 1.2 - 0.1);
            Pages += Line;
        }
    }
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<AnnotationFile version=\"2.0\">\n"
           "\t<IntervalLayer datatype=\"UINT8\" name=\"notes\">\n" +
           Notes + "\t</IntervalLayer>\n\t<IntervalLayer datatype=\"STRING\" name=\"lyrics\">\n" + Lyrics +
           "\t</IntervalLayer>\n\t<IntervalLayer datatype=\"STRING\" name=\"pages\">\n" + Pages +
           "\t</IntervalLayer>\n</AnnotationFile>\n";
}
} // namespace benchsupport
