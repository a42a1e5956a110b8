// The GraphQL query's helpers: the schema built from an introspection result, the operation
// names of a query, the type count and the printed form.

import { buildClientSchema, parse, print, type GraphQLSchema, type IntrospectionQuery } from 'graphql';

/** The schema of an introspection result; null for text that does not parse or does not build. */
export function schemaFromIntrospection(text: string | undefined): GraphQLSchema | null {
  if (!text) return null;
  try {
    const json = JSON.parse(text) as { data?: IntrospectionQuery } & Partial<IntrospectionQuery>;
    const result = json && typeof json === 'object' && json.data && typeof json.data === 'object' ? json.data : json;
    if (!result || typeof result !== 'object' || !result.__schema) return null;
    return buildClientSchema(result as IntrospectionQuery);
  } catch {
    return null;
  }
}

/** The names of the query's named operations; none when the query does not parse. */
export function operationNames(query: string): string[] {
  try {
    const doc = parse(query);
    const names: string[] = [];
    for (const def of doc.definitions) {
      if (def.kind === 'OperationDefinition' && def.name) names.push(def.name.value);
    }
    return names;
  } catch {
    return [];
  }
}

/** The schema's types whose names do not begin with "__". */
export function typeCount(schema: GraphQLSchema): number {
  return Object.keys(schema.getTypeMap()).filter((name) => !name.startsWith('__')).length;
}

/** The query in its standard printed form; throws the parser's error. */
export function formatQuery(query: string): string {
  return print(parse(query));
}
