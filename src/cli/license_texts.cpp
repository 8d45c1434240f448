#include "orvik_license.h"

#include "orvik_settings.h"

#include <cstdio>
#include <string_view>

// Generated at build time from the published licence texts and the agreements.
extern const std::string_view LICENSE_TEXT_LGPL_3;
extern const std::string_view LICENSE_TEXT_MPL_2_0;
extern const std::string_view LICENSE_TEXT_APACHE_2_0;
extern const std::string_view LICENSE_TEXT_AGREEMENT;
extern const std::string_view LICENSE_TEXT_FAMILY_AGREEMENT;

namespace
{
constexpr std::string_view LICENSE_RULE = "===========================================================================\n";

// The notice in front of the MPL: which code it covers and where the text lives.
constexpr std::string_view MPL_NOTICE[] = {
    "SOURCE CODE files of the tessaly-*libs open source project have",
    "been made available to you under the Mozilla Public License 2.0 (MPL).  Mozilla",
    "is the custodian of the Mozilla Public License (\"MPL\"), an open source/free",
    "software license.",
    "",
    "https://www.mozilla.org/en-US/MPL/",
    "",
};

// The notice in front of the Apache licence: the library it covers and what
// was changed in it.
constexpr std::string_view APACHE_NOTICE[] = {
    "mbed TLS - an open source, portable, easy to use, readable and flexible SSL library",
    "https://tls.mbed.org/",
    "Modifications: -added DES & 3DES CFB cipher encryption and decryption support\n",
};

// The licence notice of zlib 1.2.8.
constexpr std::string_view ZLIB_NOTICE[] = {
    "zlib.h -- interface of the 'zlib' general purpose compression library",
    "version 1.2.8, April 28th, 2013",
    "",
    "Copyright (C) 1995-2013 Jean-loup Gailly and Mark Adler",
    "",
    "This software is provided 'as-is', without any express or implied",
    "warranty.  In no event will the authors be held liable for any damages",
    "arising from the use of this software.",
    "",
    "Permission is granted to anyone to use this software for any purpose,",
    "including commercial applications, and to alter it and redistribute it",
    "freely, subject to the following restrictions:",
    "",
    "1. The origin of this software must not be misrepresented; you must not",
    "   claim that you wrote the original software. If you use this software",
    "   in a product, an acknowledgment in the product documentation would be",
    "   appreciated but is not required.",
    "2. Altered source versions must be plainly marked as such, and must not be",
    "   misrepresented as being the original software.",
    "3. This notice may not be removed or altered from any source distribution.",
    "",
    "Jean-loup Gailly        Mark Adler",
    "jloup@gzip.org          madler@alumni.caltech.edu",
    "",
};

// The option-parsing library's notice: what it is, its authors and its two
// licences.
constexpr std::string_view GETOPT_NOTICE[] = {
    "wingetopt - getopt library for Windows compilers\n",
    "This library was created to allow compilation of Linux-based software on Windows.",
    "The sources were taken from the MinGW runtime project.",
    "",
    "AUTHORS:",
    "    Todd C. Miller <Todd.Miller@courtesan.com>",
    "    The NetBSD Foundation, Inc.",
    "",
    "LICENSE:",
    "Copyright (c) 2002 Todd C. Miller <Todd.Miller@courtesan.com>",
    "",
    "Permission to use, copy, modify, and distribute this software for any",
    "purpose with or without fee is hereby granted, provided that the above",
    "copyright notice and this permission notice appear in all copies.",
    "",
    "THE SOFTWARE IS PROVIDED \"AS IS\" AND THE AUTHOR DISCLAIMS ALL WARRANTIES",
    "WITH REGARD TO THIS SOFTWARE INCLUDING ALL IMPLIED WARRANTIES OF",
    "MERCHANTABILITY AND FITNESS. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR",
    "ANY SPECIAL, DIRECT, INDIRECT, OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES",
    "WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR PROFITS, WHETHER IN AN",
    "ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF",
    "OR IN CONNECTION WITH THE USE OR PERFORMANCE OF THIS SOFTWARE.",
    "",
    "Sponsored in part by the Defense Advanced Research Projects",
    "Agency (DARPA) and Air Force Research Laboratory (AFRL),",
    "under agreement number F39502-99-1-0512.",
    "",
    "Copyright (c) 2000 The NetBSD Foundation, Inc.",
    "All rights reserved.",
    "",
    "This code is derived from software contributed to The NetBSD Foundation",
    "by Dieter Baron and Thomas Klausner.",
    "",
    "Redistribution and use in source and binary forms, with or without",
    "modification, are permitted provided that the following conditions",
    "are met:",
    "1. Redistributions of source code must retain the above copyright",
    "   notice, this list of conditions and the following disclaimer.",
    "2. Redistributions in binary form must reproduce the above copyright",
    "   notice, this list of conditions and the following disclaimer in the",
    "   documentation and/or other materials provided with the distribution.",
    "",
    "THIS SOFTWARE IS PROVIDED BY THE NETBSD FOUNDATION, INC. AND CONTRIBUTORS",
    "``AS IS'' AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED",
    "TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR",
    "PURPOSE ARE DISCLAIMED.  IN NO EVENT SHALL THE FOUNDATION OR CONTRIBUTORS",
    "BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR",
    "CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF",
    "SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS",
    "INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN",
    "CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE)",
    "ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE",
    "POSSIBILITY OF SUCH DAMAGE.",
    "",
};

// A line of text followed by a newline.
void put_Line(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// A whole text as it stands (the embedded texts end with their own newline).
void put_Text(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

template <size_t N> void put_Lines(const std::string_view (&lines)[N])
{
    for (std::string_view line : lines)
    {
        put_Line(line);
    }
}
} // namespace

void print_LGPL_License()
{
    put_Text(LICENSE_TEXT_LGPL_3);
}

void print_MPL_License(bool withNotice)
{
    if (withNotice)
    {
        put_Lines(MPL_NOTICE);
    }
    put_Text(LICENSE_TEXT_MPL_2_0);
}

void print_Apache_License()
{
    put_Line(LICENSE_RULE);
    put_Lines(APACHE_NOTICE);
    put_Text(LICENSE_TEXT_APACHE_2_0);
}

void print_Zlib_License()
{
    put_Lines(ZLIB_NOTICE);
}

void print_Getopt_License()
{
    put_Line(LICENSE_RULE);
    put_Lines(GETOPT_NOTICE);
}

void print_Open_Source_Licenses(const licenseChain& chain)
{
    print_LGPL_License();
    put_Line(LICENSE_RULE);
    print_MPL_License(chain.withMplNotice);
    if (chain.withApache)
    {
        put_Line(LICENSE_RULE);
        print_Apache_License();
    }
    if (chain.withZlib)
    {
        put_Line(LICENSE_RULE);
        print_Zlib_License();
    }
}

void print_Open_Source_Licenses(bool withApache, bool withZlib)
{
    print_Open_Source_Licenses(licenseChain {.withApache = withApache, .withZlib = withZlib});
}

void print_License_Agreement(const licenseChain& chain)
{
    put_Text(LICENSE_TEXT_AGREEMENT);
    put_Line(std::string(orvik_settings::LICENSE_AGREEMENT_DATE) + "\n");
    put_Line(LICENSE_RULE);
    print_Open_Source_Licenses(chain);
}

void print_License_Agreement(bool withApache, bool withZlib)
{
    print_License_Agreement(licenseChain {.withApache = withApache, .withZlib = withZlib});
}

void print_Family_License_Agreement(const licenseChain& chain)
{
    put_Text(LICENSE_TEXT_FAMILY_AGREEMENT);
    put_Line(LICENSE_RULE);
    print_Open_Source_Licenses(chain);
}

void print_Family_License_Agreement(bool withApache, bool withZlib)
{
    print_Family_License_Agreement(licenseChain {.withApache = withApache, .withZlib = withZlib});
}

std::string get_Build_Year()
{
    constexpr std::string_view date = orvik_settings::BUILD_DATE;
    static_assert(date.size() >= 4);
    return std::string(date.substr(date.size() - 4));
}
