// The JSON the interface receives for routes and hits.

#include "core/base/json.h"
#include "core/collection/jsonform.h"
#include "core/mock/mock.h"

namespace corvane::mock {

void WriteJSON(base::JSONWriter& w, const Route& r) {
  w.BeginObject();
  w.Key("method").String(r.Method);
  w.Key("path").String(r.Path);
  w.Key("relPath").String(r.RelPath);
  w.Key("name").String(r.Name);
  // Left out when empty, so a reader tells a WebSocket route by the presence of the key.
  if (!r.Type.empty()) w.Key("type").String(r.Type);
  w.Key("examples").BeginArray();
  // A null list still gives "examples":[], so a reader can loop over the key without checking for
  // it.
  if (r.Examples) {
    for (const collection::Example& e : *r.Examples) collection::WriteJSON(w, e);
  }
  w.EndArray();
  w.EndObject();
}

void WriteJSON(base::JSONWriter& w, const Hit& h) {
  w.BeginObject();
  w.Key("time").String(base::FormatRFC3339Nano(h.Time));
  w.Key("method").String(h.Method);
  w.Key("path").String(h.Path);
  w.Key("status").Int(h.Status);
  // A 404 hit has neither file nor example, and its object then ends with "status".
  if (!h.RelPath.empty()) w.Key("relPath").String(h.RelPath);
  if (!h.Example.empty()) w.Key("example").String(h.Example);
  w.EndObject();
}

}  // namespace corvane::mock
