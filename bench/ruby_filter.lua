-- Yardstick: the ruby-link rewriting as a pandoc Lua filter.
--
--   pandoc -f json -t json --lua-filter ruby_filter.lua < in.json > out.json
--
-- pandoc sets FORMAT to its output format, which is json here; RUBY_FORMAT in the environment
-- names the format to rewrite for instead (html, latex or any other).

local format = (os.getenv("RUBY_FORMAT") or FORMAT):lower()

function Link(el)
  if #el.content ~= 1 or el.content[1].t ~= "Str" or el.target:sub(1, 1) ~= "-" then
    return nil
  end
  local base, annotation = el.target:sub(2), el.content[1].text
  if format == "html" then
    return pandoc.RawInline("html",
      "<ruby>" .. base .. "<rp>(</rp><rt>" .. annotation .. "</rt><rp>)</rp></ruby>")
  elseif format == "latex" then
    return pandoc.RawInline("latex", "\\ruby{" .. base .. "}{" .. annotation .. "}")
  end
  return pandoc.Str(annotation)
end
