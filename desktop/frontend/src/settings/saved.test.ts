import { expect, test } from 'vitest';
import type { Environment } from '../core/types';
import { savedEnvironment } from './saved';

const env = (fileName: string, name: string): Environment => ({ fileName, name, variables: [] });
const dev = env('dev.yaml', 'dev');
const prod = env('prod.yaml', 'prod');

test.each([
  ['a saved one by its file name', [dev, prod], [dev, env('prod.yaml', 'production')], env('prod.yaml', 'production'), 'prod.yaml'],
  ['a new one named like an older one: the new file, not the older', [dev, prod], [dev, prod, env('dev-2.yaml', 'dev')], env('', ' dev '), 'dev-2.yaml'],
  ['a new one among others that appeared meanwhile: its name decides', [dev], [dev, env('qa.yaml', 'qa'), env('stage.yaml', 'stage')], env('', 'stage'), 'stage.yaml'],
  ['a new one whose file was there already: the last of its name', [dev, env('qa.yaml', 'qa')], [dev, env('qa.yaml', 'qa')], env('', 'qa'), 'qa.yaml'],
])('%s', (_, before, after, edited, file) => {
  expect(savedEnvironment(before, after, edited)?.fileName).toBe(file);
});
