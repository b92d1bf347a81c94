// roxu serve's Program view: a routine made of Blockly's blocks, its text beside them. The
// text is the program: it is what the server checks, and each line knows its block so that
// the checker's errors show where they belong. Opening a routine makes its blocks again.
(() => {
  'use strict';

  const KEY = new URLSearchParams(location.hash.slice(1)).get('key') || '';
  const AUTOSAVE = 'roxu.program.open';
  const CHECK_DELAY_MS = 250;
  const BEAT_MS = 500; // while the view is visible, as the controls' page beats
  const RETRY_MS = 1000;

  // The words of the language, as the checker takes them.
  const WALKS = [['walk forward', 'fwd'], ['walk back', 'bwd'], ['walk forward-left', 'fl'],
    ['walk forward-right', 'fr'], ['walk back-left', 'bl'], ['walk back-right', 'br'],
    ['turn left', 'left'], ['turn right', 'right']];
  const POSTURES = [['stand', 'stand'], ['sit', 'sit'], ['lie down', 'lie']];
  const PROGRAMS = [['run', 'run'], ['end', 'end']];
  const DIRECTIONS = ['up-left', 'up', 'up-right', 'left', 'centre', 'right', 'down-left', 'down',
    'down-right'].map((d) => [d, d]);
  const READINGS = [['battery', 'battery'], ['distance', 'distance'], ['cliff', 'cliff']];
  const OPERATORS = ['<', '<=', '>', '>=', '==', '!='].map((o) => [o, o]);
  const SEEN = [['ball', 'ball'], ['bone', 'bone']];
  const QUANTIFIERS = ['any', 'all'];

  // Every action of the catalogue, and the names a routine brought that it does not know; the
  // actions by the posture they start from. A play block offers those that start where the
  // checker says the robot may be at that point, and the one it holds.
  const actionNames = new Set();
  const actionsFrom = new Map();
  function actionOptions() {
    const block = this && this.getSourceBlock ? this.getSourceBlock() : null;
    const postures = block && block.roxuPostures;
    let names = [...actionNames];
    if (postures && postures.length) {
      const fit = new Set();
      for (const p of postures) for (const n of actionsFrom.get(p) || []) fit.add(n);
      const current = this.getValue && this.getValue();
      if (current) fit.add(current);
      if (fit.size) names = [...fit];
    }
    return names.length ? names.sort().map((n) => [n, n]) : [['(none)', '']];
  }

  const C_MOVE = 210, C_ACTION = 160, C_CONTROL = 45, C_CONDITION = 290, C_MINE = 330, C_NOTE = 0;
  const STATEMENT = { previousStatement: null, nextStatement: null };

  // --- the blocks ---------------------------------------------------------------------------
  const number = (name, value, min, max) => ({ type: 'field_number', name, value, min, max, precision: 1 });
  const dropdown = (name, options) => ({ type: 'field_dropdown', name, options });
  const text = (name, value) => ({ type: 'field_input', name, text: value, spellcheck: false });

  const DEFINITIONS = [
    Object.assign({ type: 'roxu_walk', message0: '%1', args0: [dropdown('DIR', WALKS)], colour: C_MOVE,
      tooltip: 'Walks or turns until the next stop: send fwd, bwd, fl, fr, bl, br, left, right' }, STATEMENT),
    Object.assign({ type: 'roxu_stop', message0: 'stop walking', colour: C_MOVE, tooltip: 'send stop' }, STATEMENT),
    Object.assign({ type: 'roxu_posture', message0: '%1', args0: [dropdown('POSTURE', POSTURES)],
      colour: C_MOVE, tooltip: 'send stand, sit or lie' }, STATEMENT),
    Object.assign({ type: 'roxu_look', message0: 'look %1', args0: [dropdown('DIR', DIRECTIONS)],
      colour: C_MOVE, tooltip: 'look DIRECTION' }, STATEMENT),
    Object.assign({ type: 'roxu_program', message0: 'stored program %1', args0: [dropdown('WHAT', PROGRAMS)],
      colour: C_MOVE, tooltip: 'send run or end: the program stored on the robot' }, STATEMENT),
    Object.assign({ type: 'roxu_send', message0: 'send %1', args0: [text('WORDS', 'fwd stop')],
      colour: C_MOVE, tooltip: 'send NAME...: several commands in one step' }, STATEMENT),
    Object.assign({ type: 'roxu_play', message0: 'play %1', args0: [{ type: 'field_dropdown', name: 'ACTION',
      options: actionOptions }], colour: C_ACTION, tooltip: 'play ACTION: an action of the catalogue' }, STATEMENT),
    Object.assign({ type: 'roxu_sleep', message0: 'sleep %1 ms', args0: [number('MS', 500, 0, 3600000)],
      colour: C_ACTION, tooltip: 'sleep MS' }, STATEMENT),
    Object.assign({ type: 'roxu_wait', message0: 'wait until idle, at most %1 ms',
      args0: [text('TIMEOUT', '')], colour: C_ACTION,
      tooltip: 'wait idle [TIMEOUT_MS]: empty waits 30000 ms at most' }, STATEMENT),
    Object.assign({ type: 'roxu_say', message0: 'say %1', args0: [text('TEXT', 'hello')], colour: C_ACTION,
      tooltip: 'say TEXT: a line with the time since the start' }, STATEMENT),
    Object.assign({ type: 'roxu_query', message0: 'ask the robot %1', args0: [text('VAR', 'Battery')],
      colour: C_ACTION, tooltip: 'query VARIABLE' }, STATEMENT),
    Object.assign({ type: 'roxu_repeat', message0: 'repeat %1 times', args0: [number('COUNT', 2, 1, 1000000)],
      message1: '%1', args1: [{ type: 'input_statement', name: 'DO' }], colour: C_CONTROL,
      tooltip: 'repeat N ... end' }, STATEMENT),
    Object.assign({ type: 'roxu_loop', message0: '%1 %2', args0: [dropdown('MODE', [['while', 'while'],
      ['until', 'until']]), { type: 'input_value', name: 'COND', check: 'Condition' }],
      message1: '%1', args1: [{ type: 'input_statement', name: 'DO' }], colour: C_CONTROL,
      tooltip: 'while CONDITION ... end, until CONDITION ... end' }, STATEMENT),
    Object.assign({ type: 'roxu_if', message0: 'if %1', args0: [{ type: 'input_value', name: 'COND0', check: 'Condition' }],
      message1: '%1', args1: [{ type: 'input_statement', name: 'DO0' }], colour: C_CONTROL,
      mutator: 'roxu_if_mutator', tooltip: 'if CONDITION ... else if CONDITION ... else ... end' }, STATEMENT),
    Object.assign({ type: 'roxu_do', message0: 'do %1', args0: [text('NAME', 'dance')], colour: C_MINE,
      tooltip: 'do NAME: plays a move of your own' }, STATEMENT),
    { type: 'roxu_define', message0: 'define %1', args0: [text('NAME', 'dance')], message1: '%1',
      args1: [{ type: 'input_statement', name: 'DO' }], colour: C_MINE,
      tooltip: 'define NAME ... end: a move of your own, played by do NAME' },
    Object.assign({ type: 'roxu_note', message0: '# %1', args0: [text('TEXT', ' a note')], colour: C_NOTE,
      tooltip: 'A comment line: the robot does nothing' }, STATEMENT),
    Object.assign({ type: 'roxu_line', message0: '%1', args0: [text('TEXT', '')], colour: C_NOTE,
      tooltip: 'A line as it was written, that no block reads' }, STATEMENT),
    // The conditions.
    { type: 'roxu_seen', message0: '%1 seen', args0: [dropdown('WHAT', SEEN)], output: 'Condition',
      colour: C_CONDITION, tooltip: 'ball seen, bone seen' },
    { type: 'roxu_busy', message0: 'busy', output: 'Condition', colour: C_CONDITION,
      tooltip: 'busy: the robot still performs' },
    { type: 'roxu_reading', message0: '%1 %2 %3', args0: [dropdown('WHAT', READINGS), dropdown('OP', OPERATORS),
      number('N', 20)], output: 'Condition', colour: C_CONDITION, inputsInline: true,
      tooltip: 'battery, distance or cliff compared with a number' },
    { type: 'roxu_var', message0: 'var %1 %2 %3', args0: [text('NAME', 'Wait'), dropdown('OP', OPERATORS),
      number('N', 0)], output: 'Condition', colour: C_CONDITION, inputsInline: true,
      tooltip: 'var NAME OP N: any variable of the robot' },
    { type: 'roxu_not', message0: 'not %1', args0: [{ type: 'input_value', name: 'A', check: 'Condition' }],
      output: 'Condition', colour: C_CONDITION, tooltip: 'not CONDITION' },
    { type: 'roxu_logic', message0: '%1 %2 %3', args0: [{ type: 'input_value', name: 'A', check: 'Condition' },
      dropdown('OP', [['and', 'and'], ['or', 'or']]), { type: 'input_value', name: 'B', check: 'Condition' }],
      output: 'Condition', colour: C_CONDITION, inputsInline: true, tooltip: 'CONDITION and/or CONDITION' },
    { type: 'roxu_cond_text', message0: '%1', args0: [text('TEXT', '')], output: 'Condition',
      colour: C_CONDITION, tooltip: 'A condition as it was written, that no block reads' },
    // The if's mutator: its branches.
    { type: 'roxu_if_if', message0: 'if', nextStatement: null, colour: C_CONTROL, enableContextMenu: false },
    Object.assign({ type: 'roxu_if_elseif', message0: 'else if', colour: C_CONTROL, enableContextMenu: false }, STATEMENT),
    { type: 'roxu_if_else', message0: 'else', previousStatement: null, colour: C_CONTROL, enableContextMenu: false },
  ];

  // What a block keeps beyond its fields: the parentheses a condition was written in, and the
  // any/all of a loop's or branch's condition (several robots), so that the text comes back.
  const extraState = {
    saveExtraState() {
      const state = {};
      if (this.roxuParens) state.parens = this.roxuParens;
      if (this.roxuQuantifiers && Object.keys(this.roxuQuantifiers).length)
        state.quantifiers = this.roxuQuantifiers;
      if (this.roxuNotes && Object.keys(this.roxuNotes).length) state.notes = this.roxuNotes;
      return Object.keys(state).length ? state : null;
    },
    loadExtraState(state) {
      this.roxuParens = state.parens || 0;
      this.roxuQuantifiers = state.quantifiers || {};
      this.roxuNotes = state.notes || {};
    },
  };

  const ifMutator = {
    elseIfCount: 0,
    hasElse: false,
    saveExtraState() {
      const state = extraState.saveExtraState.call(this) || {};
      if (this.elseIfCount) state.elseIf = this.elseIfCount;
      if (this.hasElse) state.else = true;
      return Object.keys(state).length ? state : null;
    },
    loadExtraState(state) {
      extraState.loadExtraState.call(this, state);
      this.elseIfCount = state.elseIf || 0;
      this.hasElse = !!state.else;
      this.updateShape();
    },
    decompose(workspace) {
      const top = workspace.newBlock('roxu_if_if');
      top.initSvg();
      let connection = top.nextConnection;
      for (let i = 1; i <= this.elseIfCount; ++i) {
        const branch = workspace.newBlock('roxu_if_elseif');
        branch.initSvg();
        connection.connect(branch.previousConnection);
        connection = branch.nextConnection;
      }
      if (this.hasElse) {
        const last = workspace.newBlock('roxu_if_else');
        last.initSvg();
        connection.connect(last.previousConnection);
      }
      return top;
    },
    compose(top) {
      // The branches' blocks move with their mutator blocks.
      const conditions = [null], bodies = [null];
      let elseBody = null;
      let count = 0, hasElse = false;
      for (let b = top.nextConnection.targetBlock(); b; b = b.nextConnection && b.nextConnection.targetBlock()) {
        if (b.type === 'roxu_if_elseif') {
          ++count;
          conditions.push(b.roxuCondition || null);
          bodies.push(b.roxuBody || null);
        } else if (b.type === 'roxu_if_else') {
          hasElse = true;
          elseBody = b.roxuBody || null;
        }
      }
      this.elseIfCount = count;
      this.hasElse = hasElse;
      this.updateShape();
      for (let i = 1; i <= count; ++i) {
        if (conditions[i]) conditions[i].reconnect(this, 'COND' + i);
        if (bodies[i]) bodies[i].reconnect(this, 'DO' + i);
      }
      if (elseBody) elseBody.reconnect(this, 'ELSE');
    },
    saveConnections(top) {
      let i = 1;
      for (let b = top.nextConnection.targetBlock(); b; b = b.nextConnection && b.nextConnection.targetBlock()) {
        if (b.type === 'roxu_if_elseif') {
          const cond = this.getInput('COND' + i), body = this.getInput('DO' + i);
          b.roxuCondition = cond && cond.connection.targetConnection;
          b.roxuBody = body && body.connection.targetConnection;
          ++i;
        } else if (b.type === 'roxu_if_else') {
          const body = this.getInput('ELSE');
          b.roxuBody = body && body.connection.targetConnection;
        }
      }
    },
    updateShape() {
      if (this.getInput('ELSE')) this.removeInput('ELSE');
      if (this.getInput('ELSE_LABEL')) this.removeInput('ELSE_LABEL');
      for (let i = 1; this.getInput('COND' + i); ++i) {
        this.removeInput('COND' + i);
        this.removeInput('DO' + i);
      }
      for (let i = 1; i <= this.elseIfCount; ++i) {
        this.appendValueInput('COND' + i).setCheck('Condition').appendField('else if');
        this.appendStatementInput('DO' + i);
      }
      if (this.hasElse) {
        this.appendDummyInput('ELSE_LABEL').appendField('else');
        this.appendStatementInput('ELSE');
      }
    },
  };

  function defineBlocks() {
    Blockly.defineBlocksWithJsonArray(DEFINITIONS);
    for (const def of DEFINITIONS) {
      if (def.type === 'roxu_if' || def.type.startsWith('roxu_if_')) continue;
      Object.assign(Blockly.Blocks[def.type], extraState);
    }
    Blockly.Extensions.registerMutator('roxu_if_mutator', ifMutator, null, ['roxu_if_elseif', 'roxu_if_else']);
  }

  // --- blocks to text -----------------------------------------------------------------------
  // Each line of text with the block it came from; the checker's line numbers index it.
  const PREC = { or: 1, and: 2 };

  function conditionText(block, need) {
    if (!block) return '';
    let text, prec = 3;
    switch (block.type) {
      case 'roxu_seen': text = block.getFieldValue('WHAT') + ' seen'; break;
      case 'roxu_busy': text = 'busy'; break;
      case 'roxu_reading':
        text = [block.getFieldValue('WHAT'), block.getFieldValue('OP'), block.getFieldValue('N')].join(' ');
        break;
      case 'roxu_var':
        text = ['var', block.getFieldValue('NAME').trim(), block.getFieldValue('OP'), block.getFieldValue('N')].join(' ');
        break;
      case 'roxu_not': text = 'not ' + conditionText(block.getInputTargetBlock('A'), 3); break;
      case 'roxu_logic': {
        const op = block.getFieldValue('OP');
        prec = PREC[op];
        // A right operand of the same word keeps the parentheses that make it one.
        text = conditionText(block.getInputTargetBlock('A'), prec) + ' ' + op + ' ' +
          conditionText(block.getInputTargetBlock('B'), prec + 1);
        break;
      }
      default: text = words(block.getFieldValue('TEXT'));
    }
    let parens = block.roxuParens || 0;
    if (prec < need && parens === 0) parens = 1;
    return '('.repeat(parens) + text + ')'.repeat(parens);
  }

  const words = (s) => String(s || '').trim().split(/\s+/).filter(Boolean).join(' ');

  function headed(block, word, input) {
    const q = block.roxuQuantifiers && block.roxuQuantifiers[input];
    return [word, q, conditionText(block.getInputTargetBlock(input), 0)].filter(Boolean).join(' ');
  }

  function stepText(block) {
    switch (block.type) {
      case 'roxu_walk': return 'send ' + block.getFieldValue('DIR');
      case 'roxu_stop': return 'send stop';
      case 'roxu_posture': return 'send ' + block.getFieldValue('POSTURE');
      case 'roxu_program': return 'send ' + block.getFieldValue('WHAT');
      case 'roxu_send': return words('send ' + block.getFieldValue('WORDS'));
      case 'roxu_look': return 'look ' + block.getFieldValue('DIR');
      case 'roxu_play': return words('play ' + block.getFieldValue('ACTION'));
      case 'roxu_sleep': return 'sleep ' + block.getFieldValue('MS');
      case 'roxu_wait': return words('wait idle ' + block.getFieldValue('TIMEOUT'));
      case 'roxu_say': return words('say ' + block.getFieldValue('TEXT'));
      case 'roxu_query': return words('query ' + block.getFieldValue('VAR'));
      case 'roxu_do': return words('do ' + block.getFieldValue('NAME'));
      case 'roxu_define': return words('define ' + block.getFieldValue('NAME'));
      case 'roxu_repeat': return 'repeat ' + block.getFieldValue('COUNT');
      case 'roxu_loop': return headed(block, block.getFieldValue('MODE'), 'COND');
      case 'roxu_if': return headed(block, 'if', 'COND0');
      default: return words(block.getFieldValue('TEXT'));
    }
  }

  function withNote(text, note) {
    return note === undefined || note === null || note === '' ? text : (text ? text + ' #' : '#') + note;
  }

  function emitStack(block, depth, out) {
    for (let b = block; b; b = b.getNextBlock()) emitBlock(b, depth, out);
  }

  function emitBody(block, input, depth, out) {
    emitStack(block.getInputTargetBlock(input), depth + 1, out);
  }

  function emitBlock(block, depth, out) {
    if (!block.isEnabled()) return;
    const pad = '  '.repeat(depth);
    const notes = block.roxuNotes || {};
    const line = (text, note, id = block.id) => out.push({ text: pad + withNote(text, note), id });
    if (block.type === 'roxu_note') {
      out.push({ text: pad + '#' + block.getFieldValue('TEXT'), id: block.id });
      return;
    }
    line(stepText(block), block.getCommentText());
    switch (block.type) {
      case 'roxu_repeat': case 'roxu_loop': case 'roxu_define':
        emitBody(block, 'DO', depth, out);
        break;
      case 'roxu_if':
        emitBody(block, 'DO0', depth, out);
        for (let i = 1; block.getInput('COND' + i); ++i) {
          line(headed(block, 'else if', 'COND' + i), notes['else' + i]);
          emitBody(block, 'DO' + i, depth, out);
        }
        if (block.getInput('ELSE')) {
          line('else', notes.else);
          emitBody(block, 'ELSE', depth, out);
        }
        break;
      default:
        return;
    }
    line('end', notes.end);
  }

  // The routine's lines, top to bottom as the stacks stand.
  function programLines(workspace) {
    const out = [];
    for (const top of workspace.getTopBlocks(true)) {
      if (top.outputConnection) continue; // a condition on its own is no step
      emitStack(top, 0, out);
    }
    return out;
  }

  // --- text to blocks -----------------------------------------------------------------------
  // The lines read as the checker reads them: words before the first #, the rest a note.
  function readLines(text) {
    const lines = [];
    text.split(/\r?\n/).forEach((raw, i) => {
      const mark = raw.indexOf('#');
      const head = mark < 0 ? raw : raw.slice(0, mark);
      const note = mark < 0 ? null : raw.slice(mark + 1).replace(/\s+$/, '');
      const w = head.trim().split(/\s+/).filter(Boolean);
      if (w.length || note !== null) lines.push({ number: i + 1, words: w, note });
    });
    return lines;
  }

  function tokens(ws) {
    const out = [];
    for (const word of ws) {
      for (let i = 0; i < word.length;) {
        const c = word[i];
        if (c === '(' || c === ')') { out.push(c); ++i; }
        else if ('<>=!'.includes(c)) {
          const n = word[i + 1] === '=' ? 2 : 1;
          out.push(word.substr(i, n)); i += n;
        } else {
          let end = i;
          while (end < word.length && !'()<>=!'.includes(word[end])) ++end;
          out.push(word.slice(i, end)); i = end;
        }
      }
    }
    return out;
  }

  // A condition's tokens into a tree of block states, or null when it does not read.
  function readCondition(ws) {
    const t = tokens(ws);
    let at = 0;
    const ops = OPERATORS.map((o) => o[0]);
    const isInt = (s) => /^-?\d+$/.test(s || '');
    const fail = () => { throw new Error('condition'); };
    const joined = (word, part) => {
      let left = part();
      while (t[at] === word) {
        ++at;
        const right = part();
        left = { type: 'roxu_logic', fields: { OP: word }, inputs: { A: { block: left }, B: { block: right } } };
      }
      return left;
    };
    const or = () => joined('or', and);
    const and = () => joined('and', unary);
    const unary = () => {
      if (t[at] === 'not') { ++at; return { type: 'roxu_not', inputs: { A: { block: unary() } } }; }
      if (t[at] === '(') {
        ++at;
        const inner = or();
        if (t[at++] !== ')') fail();
        inner.extraState = Object.assign({}, inner.extraState);
        inner.extraState.parens = (inner.extraState.parens || 0) + 1;
        return inner;
      }
      return atom();
    };
    const atom = () => {
      const word = t[at++];
      if (word === 'ball' || word === 'bone') {
        if (t[at++] !== 'seen') fail();
        return { type: 'roxu_seen', fields: { WHAT: word } };
      }
      if (word === 'busy') return { type: 'roxu_busy' };
      let block;
      if (['battery', 'distance', 'cliff'].includes(word)) block = { type: 'roxu_reading', fields: { WHAT: word } };
      else if (word === 'var' && t[at] && !ops.includes(t[at]) && !'()'.includes(t[at]))
        block = { type: 'roxu_var', fields: { NAME: t[at++] } };
      else fail();
      const op = t[at++], n = t[at++];
      if (!ops.includes(op) || !isInt(n)) fail();
      block.fields.OP = op;
      block.fields.N = Number(n);
      return block;
    };
    try {
      const tree = or();
      if (at !== t.length) fail();
      return tree;
    } catch (e) {
      return null;
    }
  }

  function conditionState(ws) {
    return readCondition(ws) || { type: 'roxu_cond_text', fields: { TEXT: ws.join(' ') } };
  }

  const WALK_WORDS = WALKS.map((w) => w[1]);
  const POSTURE_WORDS = POSTURES.map((p) => p[1]);
  const DIRECTION_WORDS = DIRECTIONS.map((d) => d[0]);
  const isCount = (s, max) => /^\d+$/.test(s) && Number(s) <= max && String(Number(s)) === s;

  // One line that is a step of its own (no block): its block's state.
  function stepState(line) {
    const [word, ...args] = line.words;
    const one = args.length === 1 ? args[0] : null;
    const raw = { type: 'roxu_line', fields: { TEXT: line.words.join(' ') } };
    switch (word) {
      case 'send':
        if (one && WALK_WORDS.includes(one)) return { type: 'roxu_walk', fields: { DIR: one } };
        if (one === 'stop') return { type: 'roxu_stop' };
        if (one && POSTURE_WORDS.includes(one)) return { type: 'roxu_posture', fields: { POSTURE: one } };
        if (one === 'run' || one === 'end') return { type: 'roxu_program', fields: { WHAT: one } };
        return args.length ? { type: 'roxu_send', fields: { WORDS: args.join(' ') } } : raw;
      case 'look':
        return one && DIRECTION_WORDS.includes(one) ? { type: 'roxu_look', fields: { DIR: one } } : raw;
      case 'play':
        if (!one) return raw;
        actionNames.add(one);
        return { type: 'roxu_play', fields: { ACTION: one } };
      case 'sleep':
        return one && isCount(one, 3600000) ? { type: 'roxu_sleep', fields: { MS: Number(one) } } : raw;
      case 'wait':
        if (args[0] !== 'idle' || args.length > 2 || (args[1] && !isCount(args[1], 3600000))) return raw;
        return { type: 'roxu_wait', fields: { TIMEOUT: args[1] || '' } };
      case 'say': return args.length ? { type: 'roxu_say', fields: { TEXT: args.join(' ') } } : raw;
      case 'query': return one ? { type: 'roxu_query', fields: { VAR: one } } : raw;
      case 'do': return one ? { type: 'roxu_do', fields: { NAME: one } } : raw;
      default: return raw;
    }
  }

  function quantified(ws) {
    return QUANTIFIERS.includes(ws[0]) ? [ws[0], ws.slice(1)] : [null, ws];
  }

  // Reads the statements from lines[at] to the end, else or else if that closes the block
  // (at the top: to the end); returns them as a list of block states and where it stopped.
  function readBlock(lines, at, top) {
    const list = [];
    while (at < lines.length) {
      const line = lines[at];
      const word = line.words[0];
      if (!top && (word === 'end' || word === 'else')) break;
      ++at;
      let state;
      if (!line.words.length) {
        list.push({ type: 'roxu_note', fields: { TEXT: line.note } });
        continue;
      }
      const args = line.words.slice(1);
      const opens = (word === 'repeat' && args.length === 1 && isCount(args[0], 1000000) && args[0] !== '0') ||
        ((word === 'while' || word === 'until' || word === 'if') && args.length > 0) ||
        (word === 'define' && args.length === 1 && top);
      if (!opens) {
        state = stepState(line);
      } else {
        state = { extraState: {} };
        if (word === 'repeat') state = { type: 'roxu_repeat', fields: { COUNT: Number(args[0]) } };
        else if (word === 'define') state = { type: 'roxu_define', fields: { NAME: args[0] } };
        else {
          const [q, ws] = quantified(args);
          const input = word === 'if' ? 'COND0' : 'COND';
          state = word === 'if' ? { type: 'roxu_if' } : { type: 'roxu_loop', fields: { MODE: word } };
          state.inputs = { [input]: { block: conditionState(ws) } };
          state.extraState = { quantifiers: q ? { [input]: q } : {} };
        }
        state.inputs = state.inputs || {};
        state.extraState = state.extraState || {};
        state.extraState.notes = {};
        const body = word === 'if' ? 'DO0' : 'DO';
        let inner;
        [inner, at] = readBlock(lines, at, false);
        if (inner.length) state.inputs[body] = { block: chain(inner) };
        let elseIf = 0;
        while (word === 'if' && at < lines.length && lines[at].words[0] === 'else' && !state.extraState.else) {
          const branch = lines[at++];
          let name;
          if (branch.words[1] === 'if' && branch.words.length > 2) {
            ++elseIf;
            const [q, ws] = quantified(branch.words.slice(2));
            state.inputs['COND' + elseIf] = { block: conditionState(ws) };
            if (q) state.extraState.quantifiers['COND' + elseIf] = q;
            name = 'DO' + elseIf;
            if (branch.note !== null) state.extraState.notes['else' + elseIf] = branch.note;
          } else {
            state.extraState.else = true;
            name = 'ELSE';
            if (branch.note !== null) state.extraState.notes.else = branch.note;
          }
          [inner, at] = readBlock(lines, at, false);
          if (inner.length) state.inputs[name] = { block: chain(inner) };
        }
        if (elseIf) state.extraState.elseIf = elseIf;
        if (at < lines.length && lines[at].words[0] === 'end') {
          if (lines[at].note !== null) state.extraState.notes.end = lines[at].note;
          ++at;
        }
      }
      if (line.note !== null) state.icons = { comment: { text: line.note, pinned: false, height: 80, width: 160 } };
      list.push(state);
    }
    return [list, at];
  }

  function chain(list) {
    for (let i = list.length - 2; i >= 0; --i) list[i].next = { block: list[i + 1] };
    return list[0];
  }

  // The text's top level: the stacks of steps and the moves of one's own, in their order.
  function programState(text) {
    const [list] = readBlock(readLines(text), 0, true);
    const stacks = [];
    let current = [];
    for (const state of list) {
      if (state.type === 'roxu_define') {
        if (current.length) stacks.push(current);
        stacks.push([state]);
        current = [];
      } else {
        current.push(state);
      }
    }
    if (current.length) stacks.push(current);
    return stacks.map(chain);
  }

  function loadText(workspace, text) {
    Blockly.Events.disable();
    try {
      workspace.clear();
      let y = 20;
      for (const state of programState(text)) {
        const block = Blockly.serialization.blocks.append(state, workspace);
        block.moveBy(20, y);
        y += block.getHeightWidth().height + 40;
      }
    } finally {
      Blockly.Events.enable();
    }
    changed();
  }

  // --- Blockly's styles under the page's policy ---------------------------------------------
  // Blockly writes its styles into <style> elements, which the page's content policy refuses;
  // the same text as constructed style sheets is the page's own.
  function adoptBlocklyStyles() {
    const head = document.head;
    const adopt = (node) => {
      const sheet = new CSSStyleSheet();
      sheet.replaceSync(node.textContent);
      document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
      return node;
    };
    // Style attributes, which the policy refuses too, go through the style object, which it
    // allows: the same declarations.
    const setAttribute = Element.prototype.setAttribute;
    Element.prototype.setAttribute = function (name, value) {
      if (String(name).toLowerCase() === 'style') this.style.cssText = value;
      else setAttribute.call(this, name, value);
    };
    for (const name of ['appendChild', 'insertBefore']) {
      const original = head[name];
      head[name] = function (node, ...rest) {
        return node instanceof HTMLStyleElement ? adopt(node) : original.call(this, node, ...rest);
      };
    }
  }

  // --- the page -----------------------------------------------------------------------------
  const $ = (id) => document.getElementById(id);
  let workspace = null;
  let lines = [];
  let checkTimer = 0;
  let checkCount = 0;
  let lastChecked = null;

  const darkQuery = matchMedia('(prefers-color-scheme: dark)');
  let darkTheme = null;
  function theme() {
    if (!darkQuery.matches) return Blockly.Themes.Classic;
    return darkTheme = darkTheme || Blockly.Theme.defineTheme('roxu-dark', {
      name: 'roxu-dark',
      base: Blockly.Themes.Classic,
      componentStyles: {
        workspaceBackgroundColour: '#1d2025', toolboxBackgroundColour: '#2b3038',
        toolboxForegroundColour: '#e8eaed', flyoutBackgroundColour: '#2b3038',
        flyoutForegroundColour: '#e8eaed', flyoutOpacity: 0.95, scrollbarColour: '#a8afba',
        insertionMarkerColour: '#ffffff', insertionMarkerOpacity: 0.3, cursorColour: '#8ab4f8',
      },
    });
  }

  function toolbox() {
    const blocks = (...types) => types.map((t) => (typeof t === 'string' ? { kind: 'block', type: t } : t));
    return {
      kind: 'categoryToolbox',
      contents: [
        { kind: 'category', name: 'Moves', colour: String(C_MOVE), contents: blocks('roxu_walk', 'roxu_stop',
          'roxu_posture', 'roxu_look', 'roxu_program', 'roxu_send') },
        { kind: 'category', name: 'Actions', colour: String(C_ACTION), contents: blocks('roxu_play', 'roxu_sleep',
          'roxu_wait', 'roxu_say', 'roxu_query', 'roxu_note') },
        { kind: 'category', name: 'Control', colour: String(C_CONTROL), contents: blocks('roxu_repeat',
          { kind: 'block', type: 'roxu_loop', inputs: { COND: { block: { type: 'roxu_seen' } } } },
          { kind: 'block', type: 'roxu_loop', fields: { MODE: 'until' }, inputs: { COND: { block: { type: 'roxu_busy' } } } },
          { kind: 'block', type: 'roxu_if', inputs: { COND0: { block: { type: 'roxu_seen' } } } },
          { kind: 'block', type: 'roxu_if', extraState: { else: true }, inputs: { COND0: { block: { type: 'roxu_seen' } } } }) },
        { kind: 'category', name: 'Conditions', colour: String(C_CONDITION), contents: blocks('roxu_seen',
          'roxu_busy', 'roxu_reading', 'roxu_var', 'roxu_not', 'roxu_logic') },
        { kind: 'category', name: 'My moves', colour: String(C_MINE), contents: blocks('roxu_define', 'roxu_do') },
      ],
    };
  }

  function programText() {
    return lines.map((l) => l.text + '\n').join('');
  }

  function showText(errorLines) {
    const pre = $('routine');
    pre.textContent = '';
    lines.forEach((l, i) => {
      const span = document.createElement('span');
      span.className = 'line' + (errorLines && errorLines.has(i + 1) ? ' error' : '');
      span.dataset.line = String(i + 1);
      span.textContent = l.text + '\n';
      pre.appendChild(span);
    });
  }

  function changed(event) {
    if (event && event.isUiEvent) return;
    lines = programLines(workspace);
    showText(null);
    const text = programText();
    try { localStorage.setItem(AUTOSAVE, text); } catch (e) { /* private mode: nothing kept */ }
    clearTimeout(checkTimer);
    checkTimer = setTimeout(() => check(text), CHECK_DELAY_MS);
    document.documentElement.dataset.checked = 'false';
  }

  function say(text) {
    $('message').textContent = text;
  }

  function showErrors(result) {
    for (const block of workspace.getAllBlocks(false)) {
      block.setWarningText(null);
      block.roxuPostures = null;
    }
    for (const [line, postures] of Object.entries(result.postures || {})) {
      const at = lines[Number(line) - 1];
      const block = at && workspace.getBlockById(at.id);
      if (block) block.roxuPostures = postures;
    }
    const list = $('errors');
    list.textContent = '';
    const errorLines = new Set();
    const byBlock = new Map();
    const note = (entry, kind) => {
      const li = document.createElement('li');
      li.className = kind;
      li.textContent = (entry.line ? 'line ' + entry.line + ': ' : '') + entry.message;
      list.appendChild(li);
      const at = lines[entry.line - 1];
      if (!at) return;
      if (kind === 'error') errorLines.add(entry.line);
      const all = byBlock.get(at.id) || [];
      all.push(entry.message);
      byBlock.set(at.id, all);
    };
    result.errors.forEach((e) => note(e, 'error'));
    (result.warnings || []).forEach((w) => note(w, 'warning'));
    for (const [id, messages] of byBlock) {
      const block = workspace.getBlockById(id);
      if (block) block.setWarningText(messages.join('\n'));
    }
    showText(errorLines);
    $('check-state').textContent = result.ok ? 'The checker finds no error.' :
      result.errors.length + (result.errors.length === 1 ? ' error' : ' errors') + ': the program cannot run.';
  }

  async function check(text) {
    try {
      const response = await fetch('/api/check', {
        method: 'POST', headers: { 'X-Roxu-Key': KEY, 'Content-Type': 'text/plain' }, body: text, cache: 'no-store',
      });
      if (response.status === 401) { say('This page has no valid key: open the address roxu serve printed.'); return; }
      if (!response.ok) { say('The server did not check the program (' + response.status + ').'); return; }
      const result = await response.json();
      if (text !== programText()) return; // a later change is on its way
      lastChecked = result;
      showErrors(result);
      ++checkCount;
      document.documentElement.dataset.checkCount = String(checkCount);
      document.documentElement.dataset.checked = 'true';
    } catch (e) {
      say('The server cannot be reached.');
    }
  }

  // --- Run, Stop and the run's progress ---------------------------------------------------
  async function post(path, body) {
    return fetch(path, {
      method: 'POST', headers: { 'X-Roxu-Key': KEY, 'Content-Type': 'text/plain' }, body, cache: 'no-store',
    });
  }

  async function run() {
    const text = programText();
    try {
      const response = await post('/api/run', text);
      if (response.status === 422) {
        lastChecked = await response.json();
        showErrors(lastChecked);
        $('run-state').textContent = 'Not started: the checker finds errors.';
      } else if (response.status === 423) {
        $('run-state').textContent = 'Not started: ' + (await response.json()).error + '.';
      } else if (response.status === 409) {
        $('run-state').textContent = 'A program plays already: stop it first.';
      } else if (!response.ok) {
        $('run-state').textContent = 'Not started (' + response.status + ').';
      }
    } catch (e) {
      say('The server cannot be reached.');
    }
  }

  async function stop() {
    try { await post('/api/stop', ''); } catch (e) { say('The server cannot be reached.'); }
  }

  // The running step's block lights up; the end says how the run went.
  let playedLine = 0;
  function showRun(program) {
    if (!program) return;
    const at = lines[program.line - 1];
    if (program.playing) {
      if (program.line !== playedLine && at) workspace.highlightBlock(at.id);
      playedLine = program.line;
      $('run-state').textContent = 'Playing line ' + program.line + '.';
    } else {
      workspace.highlightBlock(null);
      playedLine = 0;
      $('run-state').textContent = program.end === 'done' ? 'The program ran to its end.' :
        program.end === 'failed' ? 'The program stopped: ' + (program.why || 'a step failed') + '.' :
        'The program was stopped.';
    }
    document.documentElement.dataset.program = program.playing ? 'playing' : program.end;
  }

  async function readStatus() {
    const how = await window.roxuReadStream(KEY, (status) => {
      window.roxuDriving.show(status.driving);
      showRun(status.program);
    });
    if (how !== 'refused') setTimeout(readStatus, RETRY_MS);
  }

  // A page that drives beats while it is visible, so that a run the page left is stopped.
  function beat() {
    if (document.visibilityState === 'visible') post('/api/beat', '').catch(() => {});
  }

  async function loadCatalogue() {
    try {
      const response = await fetch('/api/catalogue', { headers: { 'X-Roxu-Key': KEY }, cache: 'no-store' });
      if (!response.ok) return;
      const catalogue = await response.json();
      for (const posture of catalogue.postures) {
        actionsFrom.set(posture.name, posture.actions.map(([name]) => name));
        for (const [name] of posture.actions) actionNames.add(name);
      }
    } catch (e) { /* the blocks still work on the names the routine brought */ }
  }

  // --- the programs the server keeps --------------------------------------------------------
  function showSaved(names, chosen) {
    const select = $('saved');
    select.textContent = '';
    for (const name of names) {
      const option = document.createElement('option');
      option.value = option.textContent = name;
      select.appendChild(option);
    }
    if (chosen) select.value = chosen;
    $('load').disabled = names.length === 0;
  }

  async function listSaved() {
    try {
      const response = await fetch('/api/programs', { headers: { 'X-Roxu-Key': KEY }, cache: 'no-store' });
      if (response.ok) showSaved((await response.json()).programs);
    } catch (e) { /* the list stays as it was */ }
  }

  async function save() {
    const name = $('program-name').value.trim();
    try {
      const response = await post('/api/programs/save', name + '\n' + programText());
      const answer = await response.json();
      if (!response.ok) { say('Not saved: ' + answer.error + '.'); return; }
      showSaved(answer.programs, name);
      say('Saved as ' + name + '.');
    } catch (e) {
      say('The server cannot be reached.');
    }
  }

  async function load() {
    const name = $('saved').value;
    if (!name) return;
    try {
      const response = await post('/api/programs/load', name);
      const answer = await response.json();
      if (!response.ok) { say('Not loaded: ' + answer.error + '.'); return; }
      loadText(workspace, answer.text);
      $('program-name').value = name;
      say('Loaded ' + name + '.');
    } catch (e) {
      say('The server cannot be reached.');
    }
  }

  function download() {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([programText()], { type: 'text/plain' }));
    link.download = 'program.roxu';
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  // A narrow screen keeps the tools past Run, Stop, Undo and Redo under More, in a menu over the
  // blocks, so that the toolbar takes no more than its row; a wide one spreads them along it.
  function placeTools() {
    const more = $('more');
    const wide = matchMedia('(min-width: 800px)');
    const place = () => {
      more.classList.toggle('spread', wide.matches);
      more.open = wide.matches;
    };
    wide.addEventListener('change', place);
    place();
    const close = () => { if (!wide.matches) more.open = false; };
    document.addEventListener('pointerdown', (event) => {
      if (more.open && !more.contains(event.target)) close();
    });
    more.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || wide.matches || !more.open) return;
      close();
      $('more-summary').focus();
    });
    // Once the blocks are changed from the menu, the blocks are what to see.
    for (const id of ['clear', 'load', 'download']) $(id).addEventListener('click', close);
    $('open').addEventListener('change', close);
  }

  async function start() {
    $('controls-link').href = '/' + location.hash;
    placeTools();
    adoptBlocklyStyles();
    defineBlocks();
    await loadCatalogue();
    // Keyboard navigation, for those who use neither a pointer nor a finger: its styles, its
    // cursor for the toolbox's blocks and a toolbox that leaves the keys to it, all before the
    // inject. The plugin's own call that registers such a toolbox calls itself for ever
    // (3.0.5), so the toolbox is made here.
    KeyboardNavigation.registerKeyboardNavigationStyles();
    KeyboardNavigation.registerFlyoutCursor();
    class KeyboardToolbox extends Blockly.Toolbox {
      onKeyDown_() { /* the keyboard navigation has the keys */ }
    }
    Blockly.registry.register(Blockly.registry.Type.TOOLBOX, Blockly.registry.DEFAULT,
      KeyboardToolbox, true);
    workspace = Blockly.inject($('blocks'), {
      toolbox: toolbox(), renderer: 'zelos', theme: theme(), media: '/blockly/media/', sounds: false,
      trashcan: true, scrollbars: true, move: { scrollbars: true, drag: true, wheel: true },
      zoom: { controls: true, wheel: false, pinch: true, startScale: 0.8, maxScale: 2, minScale: 0.4 },
    });
    const keyboard = new KeyboardNavigation(workspace);
    // The blocks' area takes its size from the layout, which may settle after the inject.
    new ResizeObserver(() => Blockly.svgResize(workspace)).observe($('blocks'));
    darkQuery.addEventListener('change', () => workspace.setTheme(theme()));
    workspace.addChangeListener(changed);
    let saved = null;
    try { saved = localStorage.getItem(AUTOSAVE); } catch (e) { /* nothing kept */ }
    if (saved) loadText(workspace, saved); else changed();
    $('open').addEventListener('change', async () => {
      const file = $('open').files[0];
      if (!file) return;
      if (file.size > 64 * 1024) { say('That file is larger than a program may be (64 KiB).'); return; }
      loadText(workspace, await file.text());
      say('Opened ' + file.name + '.');
      $('open').value = '';
    });
    $('download').addEventListener('click', download);
    $('run').addEventListener('click', run);
    $('save').addEventListener('click', save);
    $('load').addEventListener('click', load);
    listSaved();
    $('stop').addEventListener('click', stop);
    setInterval(beat, BEAT_MS);
    readStatus();
    $('clear').addEventListener('click', () => { workspace.clear(); changed(); });
    // A finger has no Ctrl-Z.
    $('undo').addEventListener('click', () => workspace.undo(false));
    $('redo').addEventListener('click', () => workspace.undo(true));
    window.roxuProgram = {
      workspace,
      keyboard,
      // The text of the blocks as they stand now, before the change events have run.
      text: () => programLines(workspace).map((l) => l.text + '\n').join(''),
      load: (text) => loadText(workspace, text),
      lines: () => lines.map((l) => ({ text: l.text, id: l.id })),
      lastChecked: () => lastChecked,
    };
    document.documentElement.dataset.ready = 'true';
  }

  start();
})();
