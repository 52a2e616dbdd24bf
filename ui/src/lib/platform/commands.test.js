import { describe, it, expect } from 'vitest';
import * as commands from './commands.js';
import * as generated from './commands.generated.js';
import * as pending from './pendingCommands.js';

const constants = (module) => Object.entries(module).filter(([name]) => name !== 'COMMANDS');

describe('command constants', () => {
  it('a pending command is one the registry does not hold yet', () => {
    // A name exported by both would be ambiguous, and commands.js would silently drop it.
    const registered = new Set(generated.COMMANDS.map((row) => row.name));
    const both = constants(pending).filter(([, value]) => registered.has(value)).map(([name]) => name);
    expect(both, 'run scripts/refresh-commands: these are registered now').toEqual([]);
  });

  it('every constant names its command in capitals and reaches the page through commands.js', () => {
    for (const [name, value] of [...constants(generated), ...constants(pending)]) {
      expect(name).toBe(value.toUpperCase());
      expect(commands[name]).toBe(value);
    }
    expect(constants(generated).map(([, value]) => value)).toEqual(generated.COMMANDS.map((row) => row.name));
  });
});
