// Insomnia template references and tags, one row per case.

#include <gtest/gtest.h>

#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

// The expected texts are the English translations, whereas tpl() passes the Russian source texts,
// so the table also depends on their translations being present.
const std::string kExpr =
    "Insomnia: template expressions (filters, computations) were kept as is — review them";
const std::string kResponse =
    "Insomnia: references to other requests' responses ({% response %}) are not carried over — save the values "
    "with a script (pm.environment.set) after that request";
// The general warning names the tag, so two different tags in one text give two warnings and the
// same tag used twice gives one.
std::string tagWarning(std::string_view tag) {
  return "Insomnia: template tags {% " + std::string(tag) + " %} were kept as is — replace them manually";
}

TEST(Templates, Table) {
  i18n::SetLanguage("en");
  // One case: the input, the exact output and the full list of warnings in order. An empty list
  // states that nothing may be reported.
  struct Row {
    std::string in, out;
    std::vector<std::string> warnings;
  };
  // Rows whose output equals the input cover what must survive untouched: filters, an empty
  // reference, a line break inside a name, unknown tags and an unclosed "{{". "Now" is there
  // because tag names are case-sensitive.
  const std::vector<Row> rows = {
      {"{{ _.base_url }}/users", "{{base_url}}/users", {}},
      {"{{base_url}}", "{{base_url}}", {}},
      {"{{ _.auth.token }}", "{{auth.token}}", {}},
      {"{{ .x }}", "{{x}}", {}},
      {"{{ _['api-key'] }}", "{{api-key}}", {}},
      {"{{ _.a[\"b\"]['c'] }}", "{{a.b.c}}", {}},
      {"{{ _.$dollar-x }}", "{{$dollar-x}}", {}},
      {"{{ _.token | upper }} and {{ }}", "{{ _.token | upper }} and {{ }}", {kExpr}},
      {"{{ _.a }}{{_.b}}", "{{a}}{{b}}", {}},
      {"{{ _.a\n.b }}", "{{ _.a\n.b }}", {}},
      {"{{\n _.a \n}}", "{{a}}", {}},
      {"{% uuid %}", "{{$guid}}", {}},
      {"{% uuid 'v4' %}", "{{$guid}}", {}},
      {"{% now %}|{% now 'iso-8601' %}", "{{$isoTimestamp}}|{{$isoTimestamp}}", {}},
      {"{% now 'unix' %}{% timestamp %}{% timestamp \"unix\" %}", "{{$timestamp}}{{$timestamp}}{{$timestamp}}", {}},
      {"{% now 'x' %} {% timestamp 'iso-8601' %}", "{% now 'x' %} {% timestamp 'iso-8601' %}",
       {tagWarning("now"), tagWarning("timestamp")}},
      {"{% faker 'randomFullName' %}", "{{$randomFullName}}", {}},
      {"{% faker 'noSuchName' %}", "{% faker 'noSuchName' %}", {tagWarning("faker")}},
      {"{% response 'body', 'req_1', 'b64::JC5pZA==::46b' %}", "{% response 'body', 'req_1', 'b64::JC5pZA==::46b' %}",
       {kResponse}},
      {"{% prompt 'a' %}{% prompt 'b' %}", "{% prompt 'a' %}{% prompt 'b' %}", {tagWarning("prompt")}},
      {"{% Now %}", "{% Now %}", {tagWarning("Now")}},
      {"a lone {{ without end", "a lone {{ without end", {}},
      {"plain text", "plain text", {}},
      // A reference inside a tag's arguments is rewritten before the tag is read.
      {"{% base64 'encode', 'normal', '{{ _.x }}' %}", "{% base64 'encode', 'normal', '{{x}}' %}", {tagWarning("base64")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in);
    // A fresh result for each row, since warnings pile up in it and are stored once: with a shared
    // one, a later row's repeated warning would be missing.
    Result r;
    EXPECT_EQ(tpl(r, row.in), row.out);
    EXPECT_EQ(r.Warnings, row.warnings);
  }
  // Back to Russian, because the setting would otherwise carry over into other tests.
  i18n::SetLanguage("ru");
}

}  // namespace
}  // namespace corvane::importer
