// The built-in demo collection: "Demo API" with two environments and four requests in two folders.

import type { Request } from '../../src/core/types';
import type { Collection } from './model';

export const DEMO_PATH = '/home/user/.config/corvane/demo';

const docs = (text: string) => `${text}\n`;

export function demoCollection(): Collection {
  const requests: Request[] = [
    {
      relPath: 'users/list-users.yaml',
      type: 'http',
      name: 'List users',
      seq: 1,
      method: 'GET',
      url: '{{baseUrl}}/users',
      scripts: {
        post: 'pm.test("status is 200", () => pm.response.to.have.status(200));\npm.test("body is an array", () => pm.expect(pm.response.json()).to.be.an("array"));\n',
      },
      docs: docs('Lists every user of the placeholder service.'),
    },
    {
      relPath: 'users/get-user.yaml',
      type: 'http',
      name: 'Get user',
      seq: 2,
      method: 'GET',
      url: '{{baseUrl}}/users/:id',
      pathVars: [{ name: 'id', value: '{{userId}}' }],
      scripts: {
        post: 'pm.test("status is 200", () => pm.response.to.have.status(200));\npm.environment.set("userName", pm.response.json().name);\n',
      },
      docs: docs('Reads one user. Switch the environment to read another one.'),
    },
    {
      relPath: 'users/create-user.yaml',
      type: 'http',
      name: 'Create user',
      seq: 3,
      method: 'POST',
      url: '{{baseUrl}}/users',
      headers: [{ name: 'Content-Type', value: 'application/json' }],
      body: { type: 'json', json: '{\n  "name": "{{$randomFullName}}",\n  "email": "{{$randomEmail}}"\n}' },
      scripts: { post: 'pm.test("status is 201", () => pm.response.to.have.status(201));\n' },
    },
    {
      relPath: 'posts/posts-of-a-user.yaml',
      type: 'http',
      name: 'Posts of a user',
      seq: 1,
      method: 'GET',
      url: '{{baseUrl}}/posts',
      params: [{ name: 'userId', value: '{{userId}}' }],
      scripts: { post: 'pm.test("status is 200", () => pm.response.to.have.status(200));\n' },
    },
  ];
  return {
    path: DEMO_PATH,
    name: 'Demo API',
    settings: { name: 'Demo API', variables: [{ name: 'baseUrl', value: 'https://jsonplaceholder.typicode.com' }] },
    environments: [
      { fileName: 'dev.yaml', name: 'dev', color: 'green', variables: [{ name: 'userId', value: '1' }] },
      { fileName: 'prod.yaml', name: 'prod', color: 'red', variables: [{ name: 'userId', value: '2' }] },
    ],
    items: [
      {
        kind: 'folder',
        relPath: 'users',
        name: 'Users',
        children: requests.slice(0, 3).map((r) => ({ kind: 'request' as const, relPath: r.relPath, name: r.name, children: [] })),
      },
      { kind: 'folder', relPath: 'posts', name: 'Posts', children: [{ kind: 'request', relPath: requests[3].relPath, name: requests[3].name, children: [] }] },
    ],
    requests: new Map(requests.map((r) => [r.relPath, r])),
    problems: [],
  };
}

/** A collection of `count` requests in folders of 50, for the tree's benchmark. */
export function bigCollection(count: number): Collection {
  const requests: Request[] = [];
  const items: Collection['items'] = [];
  const methods = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE'];
  for (let f = 0; f * 50 < count; f++) {
    const folder = { kind: 'folder' as const, relPath: `area-${f + 1}`, name: `Area ${f + 1}`, children: [] as Collection['items'] };
    for (let i = f * 50; i < Math.min(count, (f + 1) * 50); i++) {
      const request: Request = {
        relPath: `${folder.relPath}/request-${i + 1}.yaml`,
        type: 'http',
        name: `Request ${i + 1} of area ${f + 1}`,
        method: methods[i % methods.length],
        url: `{{baseUrl}}/area/${f + 1}/items/${i + 1}`,
      };
      requests.push(request);
      folder.children.push({ kind: 'request', relPath: request.relPath, name: request.name, children: [] });
    }
    items.push(folder);
  }
  return {
    path: '/home/user/collections/big',
    name: 'Big API',
    settings: { name: 'Big API' },
    environments: [],
    items,
    requests: new Map(requests.map((r) => [r.relPath, r])),
    problems: [],
  };
}
