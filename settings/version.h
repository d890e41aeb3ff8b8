#pragma once
// The build's version text: two digits, shown as V1.0 in the title and naming the
// version page Ver10.html. The default version token of the settings enciphers it.
#define HHBJ_VERSION_TEXT "10"
