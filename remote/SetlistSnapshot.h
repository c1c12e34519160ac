#pragma once

// Setlist data that the main window pushes into the web server.

#include <string>
#include <vector>

/** One setlist as the server sees it. */
struct SetlistSnapshot
{
    std::string name;
    std::vector<std::string> titles;    // each row's display title
    std::vector<double> seconds;        // -1 while a length is not measured; may be shorter than titles
};

/** Where the show stands in the setlists. */
struct SetlistPosition
{
    int selectedSetlist = 0;            // the setlist shown in the main window
    int setlist = -1;                   // of the loaded song or the resume point, -1 when none
    int row = -1;
    std::string resumeLabel;            // shown after "Continue:", empty without a resume point
    double remaining = -1.0;            // seconds left in the setlist, negative when unknown
    bool remainingApprox = false;       // rows without a measured length are left out
};
