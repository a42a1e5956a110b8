/** A whole value that is one {{variable}}, optionally between spaces: nothing secret to hide. */
export function isLoneVariable(value: string): boolean {
  return /^\s*\{\{[^{}\s]+\}\}\s*$/.test(value);
}
