// Markdown to HTML for the page (request documentation): GitHub Flavored Markdown with the
// library's safe defaults, so raw HTML is left out and javascript: links are dropped.

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <string>
#include <vector>

#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"

namespace corvane::desktop {
namespace {

// The process-wide converter: the options and the extensions, looked up once. Each call
// parses with a parser of its own, so calls run in parallel.
class converter {
 public:
  converter() {
    cmark_gfm_core_extensions_ensure_registered();
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
      if (cmark_syntax_extension* e = cmark_find_syntax_extension(name)) extensions_.push_back(e);
    }
  }

  std::string Render(const std::string& text) const {
    cmark_parser* parser = cmark_parser_new(kOptions);
    if (!parser) return {};
    for (cmark_syntax_extension* e : extensions_) cmark_parser_attach_syntax_extension(parser, e);
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* doc = cmark_parser_finish(parser);
    std::string out;
    if (doc) {
      if (char* html = cmark_render_html(doc, kOptions, cmark_parser_get_syntax_extensions(parser))) {
        out = html;
        cmark_get_default_mem_allocator()->free(html);
      }
      cmark_node_free(doc);
    }
    cmark_parser_free(parser);
    return out;
  }

 private:
  // The defaults: no CMARK_OPT_UNSAFE, so raw HTML and unsafe link targets are not passed on.
  static constexpr int kOptions = CMARK_OPT_DEFAULT;
  std::vector<cmark_syntax_extension*> extensions_;
};

const converter& markdown() {
  static const converter c;
  return c;
}

}  // namespace

std::string App::RenderMarkdown(std::string text) { return markdown().Render(text); }

void bindMarkdown(Bridge& b, App& a) {
  // Made before the first call, so no call waits for the extensions' registration.
  (void)markdown();
  b.Bind("RenderMarkdown", a, &App::RenderMarkdown);
}

}  // namespace corvane::desktop
