#pragma once
// How deep the element tree of a page would nest, found by a cheap pass over the markup
// before the page is parsed. The HTML parser spends time in proportion to the depth for
// each element it adds, so a page nested a few hundred thousand deep costs minutes and a
// stack that deep costs every later walk of the tree; such a page is refused unparsed.
//
// The pass follows the parser's rules only as far as they decide the depth: void and
// raw-text elements, the end tags that close several elements or none, the elements that
// close the one before them (p, li, dd, dt, td, th, tr, option), the formatting elements
// that are opened again after an implied close, and the self-closing tags of SVG and
// MathML. Where it cannot be exact it errs towards counting deeper, never shallower, so
// no markup reaches the parser deeper than the limit.
#include <string_view>

namespace hh {

// Whether the tree built from the UTF-8 markup would hold more than max_depth elements
// one inside another (html and body count). Stops reading as soon as the answer is yes.
bool nests_deeper_than(std::string_view markup, int max_depth);

// The greatest depth the pass finds, read to the end; for tests and measurements.
int markup_depth(std::string_view markup);

} // namespace hh
