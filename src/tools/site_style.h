// The site's one stylesheet: a phone's width and a desktop's, light and dark, and paper.
#pragma once

#include <string_view>

namespace kelv::tools {

// Holds the whole stylesheet as one compile-time string, so a page needs no file beside it for its
// looks. The rules take their colours from the variables in :root; the dark block and the print
// block redefine those variables, not the rules. Print must stay last: both blocks can match at
// once with equal specificity, and the later one wins, which keeps paper white for a reader in
// dark mode. The caption's 2rem is the body's 1rem side padding taken twice, so the two change
// together. The raw string ends at the first closing parenthesis followed by a double quote, so
// the CSS must not contain that pair.
inline constexpr std::string_view kSiteStyle = R"(:root {
  color-scheme: light dark;
  --text: #1b1f24;
  --muted: #57606a;
  --page: #ffffff;
  --band: #f3f5f7;
  --line: #d0d7de;
  --link: #0a58ca;
  --c0: #ebedf0;
  --c1: #c6e48b;
  --c2: #7bc96f;
  --c3: #239a3b;
  --c4: #196127;
}
@media (prefers-color-scheme: dark) {
  :root {
    --text: #e6edf3;
    --muted: #9aa4ae;
    --page: #0d1117;
    --band: #161b22;
    --line: #30363d;
    --link: #6cb6ff;
    --c0: #21262d;
    --c1: #0e4429;
    --c2: #006d32;
    --c3: #26a641;
    --c4: #39d353;
  }
}
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body {
  margin: 0 auto;
  max-width: 72rem;
  padding: 0 1rem 2rem;
  background: var(--page);
  color: var(--text);
  font: 1rem/1.5 system-ui, -apple-system, "Segoe UI", "DejaVu Sans", sans-serif;
}
h1, h2, p, caption, figcaption { overflow-wrap: anywhere; }
h1 { font-size: 1.6rem; margin: 0.5rem 0; }
h2 { font-size: 1.25rem; margin: 2rem 0 0.5rem; border-bottom: 1px solid var(--line); }
a { color: var(--link); }
nav { padding-top: 0.75rem; }
header p, footer p, figcaption { color: var(--muted); }
footer { margin-top: 2rem; border-top: 1px solid var(--line); font-size: 0.875rem; }
.scroll { max-width: 100%; overflow-x: auto; margin: 0 0 1.25rem; }
table { border-collapse: collapse; font-size: 0.9375rem; }
/* A caption stays in view and wraps in the box while a wide table scrolls under it. */
caption { text-align: left; font-weight: 600; padding: 0.25rem 0; position: sticky; left: 0;
          max-width: calc(100vw - 2rem); white-space: normal; }
th, td { padding: 0.25rem 0.6rem; border-bottom: 1px solid var(--line); text-align: left;
         vertical-align: top; white-space: nowrap; }
td.wrap { white-space: normal; min-width: 22rem; }
/* The calendar's box starts at its right end, today, and is no wider than the calendar, which
   stands at the left where the page has room for all of it. */
.scroll.today { direction: rtl; width: fit-content; }
.scroll.today > svg { direction: ltr; }
thead th { background: var(--band); white-space: nowrap; }
tbody th { font-weight: normal; white-space: nowrap; }
tfoot th, tfoot td { font-weight: 600; }
td.n { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
figure { margin: 0 0 1.25rem; max-width: 100%; }
figure svg { display: block; height: auto; }
figure.chart svg { width: 100%; max-width: 60rem; min-width: 36rem; }
figure.calendar svg { width: auto; }
svg .label { font-size: 9px; fill: var(--muted); }
svg .c0 { fill: var(--c0); }
svg .c1 { fill: var(--c1); }
svg .c2 { fill: var(--c2); }
svg .c3 { fill: var(--c3); }
svg .c4 { fill: var(--c4); }
@media print {
  :root { --text: #000; --muted: #333; --page: #fff; --band: #eee; --line: #999; --link: #000;
          --c0: #eee; --c1: #ccc; --c2: #999; --c3: #666; --c4: #333; }
  body { max-width: none; padding: 0; font-size: 10pt; }
  nav { display: none; }
  a { text-decoration: none; }
  .scroll { overflow: visible; }
  figure.chart svg { min-width: 0; }
  table { font-size: 9pt; }
  thead { display: table-header-group; }
  tr, figure { break-inside: avoid; }
  h2 { break-after: avoid; }
}
)";

}  // namespace kelv::tools
