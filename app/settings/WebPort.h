#pragma once

#include <string>

/** The web port as the window shows it and as TAVRO_WEB_PORT asks for it.
    Any thread.
*/

/** The port TAVRO_WEB_PORT asks for (null when unset): leading blanks and a
    sign allowed, digits read up to the first other character; a number below
    1, above 65535 or without digits gives 80. */
int webPortFromEnvironment (const char* value);

/** Empty for port 80, else ":" and the port in decimal. */
std::string webPortSuffixFor (int port);

/** webPortSuffixFor the port the web server published. */
std::string webPortSuffix();
